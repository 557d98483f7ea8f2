#pragma once
// Splits a fuzz input into readable fields for the libFuzzer targets.
//
// The input is fields separated by zero bytes (system text never holds one,
// so the seeds stay plain text files). The first field is the control field:
// its bytes are read one at a time as small numbers and switches for the
// target's parameters; reading past its end gives 0. Missing fields read as
// empty text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

// Stops the run (libFuzzer keeps the input) when a property does not hold.
#define FUZZ_CHECK(condition) ((condition) ? void() : ::quill::fuzz::check_failed(#condition, __FILE__, __LINE__))

namespace quill::fuzz {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

class FuzzFields final {
 public:
  FuzzFields(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (;;) {
      const std::size_t zero = input.find('\0');
      fields_.push_back(input.substr(0, zero));
      if (zero == std::string_view::npos) break;
      input.remove_prefix(zero + 1);
    }
  }

  // The next control byte, 0 past the control field's end.
  std::uint8_t byte() { return next_control_ < fields_[0].size() ? fields_[0][next_control_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }
  // A number from `low` to `high` (a span of at most 256).
  int number(int low, int high) { return low + byte() % (high - low + 1); }

  // The next text field after the control field.
  std::string_view text() { return next_field_ < fields_.size() ? fields_[next_field_++] : std::string_view(); }

 private:
  std::vector<std::string_view> fields_;
  std::size_t next_control_ = 0;
  std::size_t next_field_ = 1;
};

}  // namespace quill::fuzz
