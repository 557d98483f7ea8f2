// libFuzzer target: the text rules and marker extraction with random texts,
// markers and parameters. Besides the sanitizers it checks what every caller
// relies on: the fast search finds what a plain character-by-character search
// finds, and cut pieces come from the text.
//
// Fields: control, text, needle (also the start marker), end marker, prefix,
// suffix.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzz_fields.h"
#include "text/text_extraction.h"
#include "text/text_rules.h"

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ignore_case ? fold(a[i]) != fold(b[i]) : a[i] != b[i]) return false;
  }
  return true;
}

// `locate` the plain way: one character at a time from `from`, a byte of
// 0x80 or above taking the next byte with it.
int reference_locate(std::string_view text, std::string_view needle, int from, bool ignore_case) {
  const std::size_t n = text.size();
  const std::size_t start = static_cast<std::size_t>(std::max(from, 1)) - 1;
  if (start >= n) return -1;
  if (needle.empty()) return 1;
  for (std::size_t i = start; i < n;) {
    const bool lead = static_cast<unsigned char>(text[i]) >= 0x80;
    if (lead && i + 1 == n) return -1;
    if (i + needle.size() <= n && same(text.substr(i, needle.size()), needle, ignore_case)) {
      return static_cast<int>(i + 1);
    }
    i += lead ? 2 : 1;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quill::fuzz::FuzzFields in(data, size);
  const int from = in.number(-2, 40);
  const bool ignore_case = in.flag();
  const bool match_case = in.flag();
  const int length_limit = in.number(-1, 30);
  const bool keep_start = in.flag();
  const bool keep_end = in.flag();
  const int piece_start = in.number(-2, 40);
  const int piece_count = in.number(-2, 40);
  const std::string_view text = in.text();
  const std::string_view needle = in.text();
  const std::string_view end_marker = in.text();
  const std::string_view prefix = in.text();
  const std::string_view suffix = in.text();

  const int at = quill::locate(text, needle, from, ignore_case);
  FUZZ_CHECK(at == reference_locate(text, needle, from, ignore_case));
  FUZZ_CHECK(quill::Locator(needle, ignore_case).find(text, from) == at);

  const std::string between = quill::text_between(text, needle, end_marker, from, ignore_case);
  FUZZ_CHECK(between.empty() || text.find(between) != std::string_view::npos);

  std::vector<std::string> items;
  const int count = quill::all_text_between(text, needle, end_marker, items, match_case, length_limit, prefix, suffix,
                                            keep_start, keep_end, from);
  FUZZ_CHECK(count == static_cast<int>(items.size()));
  for (const std::string& item : items) {
    FUZZ_CHECK(!item.empty());
    if (length_limit != 0) FUZZ_CHECK(static_cast<int>(item.size()) < length_limit);
  }

  const std::string piece = quill::take_piece(text, piece_start, piece_count);
  FUZZ_CHECK(piece.size() <= text.size() && text.find(piece) != std::string_view::npos);
  FUZZ_CHECK(quill::take_first(text, piece_count).size() <= text.size());
  FUZZ_CHECK(quill::take_last(text, piece_count).size() <= text.size());
  const std::string stripped = quill::strip_spaces(text);
  FUZZ_CHECK(stripped.size() <= text.size());
  // Spaces are dropped by character, so a 0x20 that trails a lead byte stays;
  // what is left holds no space character, so a second pass keeps it whole.
  const std::string dropped = quill::drop_all_spaces(text);
  FUZZ_CHECK(dropped.size() <= text.size() && quill::drop_all_spaces(dropped) == dropped);
  for (const std::string& part : quill::split_on(text, needle)) FUZZ_CHECK(part.size() <= text.size());
  return 0;
}
