// Bodies declaring every charset this machine's iconv lists, each ending in
// the bytes that leave stateful and multi-byte decoders half way through a
// sequence. Nothing may read past the body, crash, or give text holding a
// zero byte. Run under AddressSanitizer in CI as well.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "web/regex_matcher.h"
#include "web/response_decoding.h"

namespace quill {
namespace {

// The names `iconv -l` prints, one per line and each ending in "//" when its
// output is not a terminal; the comma-separated terminal form is read too.
std::vector<std::string> listed_charsets() {
  std::vector<std::string> names;
  FILE* pipe = popen("iconv -l 2>/dev/null", "r");
  if (pipe == nullptr) return names;
  std::string output;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  pclose(pipe);
  std::string token;
  auto flush = [&] {
    if (token.size() > 2 && token.ends_with("//")) names.push_back(token.substr(0, token.size() - 2));
    token.clear();
  };
  for (char c : output) {
    if (c == ' ' || c == ',' || c == '\n' || c == '\t') {
      flush();
    } else {
      token.push_back(c);
    }
  }
  flush();
  return names;
}

// A copy of some bytes that end exactly where an unreadable page begins, so
// that a read past them faults in any build, sanitised or not.
class GuardedBytes final {
 public:
  explicit GuardedBytes(const std::string& bytes) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    block_ = static_cast<char*>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (block_ == MAP_FAILED || bytes.size() > page_ || mprotect(block_ + page_, page_, PROT_NONE) != 0) return;
    data_ = block_ + page_ - bytes.size();
    memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBytes() {
    if (block_ != MAP_FAILED) munmap(block_, 2 * page_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  bool ok() const { return data_ != nullptr; }
  std::string_view view() const { return {data_, size_}; }

 private:
  std::size_t page_ = 0;
  char* block_ = static_cast<char*>(MAP_FAILED);
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

std::string declaring(const std::string& charset, const std::string& tail) {
  return "<meta charset=\"" + charset + "\">" + tail;
}

// The 33-byte body that once made the converter skip past its end: glibc's
// ISO-2022-CN-EXT uses up a final SO byte and still reports it as bad.
TEST(DeclaredCharsets, Iso2022CnExtBodyEndingInShiftOut) {
  const struct {
    const char* name;
    std::string charset;
  } cases[] = {
      {"upper case", "ISO-2022-CN-EXT"},
      {"lower case", "iso-2022-cn-ext"},
      {"mixed case", "Iso-2022-Cn-Ext"},
      {"alias", "ISO2022CNEXT"},
  };
  RegexMatcher matcher;
  for (const auto& c : cases) {
    const std::string body = declaring(c.charset, "\x0E");
    ASSERT_EQ(body.size(), c.charset.size() + 18) << c.name;
    // The bad last byte becomes one '?'.
    EXPECT_EQ(decode_response_text(body, matcher), declaring(c.charset, "?")) << c.name;
    GuardedBytes guarded(body);
    ASSERT_TRUE(guarded.ok());
    std::u16string wide;
    ASSERT_TRUE(platform::charset_to_utf16(guarded.view(), c.charset, wide)) << c.name;
    EXPECT_EQ(wide.size(), body.size()) << c.name;
  }
  EXPECT_EQ(declaring("ISO-2022-CN-EXT", "\x0E").size(), 33u);
}

TEST(DeclaredCharsets, EveryListedCharsetWithEveryUnfinishedTail) {
  const std::vector<std::string> charsets = listed_charsets();
  ASSERT_GT(charsets.size(), 100u) << "iconv -l listed too few charsets";
  const struct {
    const char* name;
    std::string bytes;
  } tails[] = {
      {"SO", "\x0E"}, {"SI", "\x0F"}, {"ESC", "\x1B"},   {"ESC $", "\x1B$"}, {"ESC $)", "\x1B$)"},
      {"8E", "\x8E"}, {"FF", "\xFF"}, {"a SO", "a\x0E"}, {"SO !", "\x0E!"},
  };
  RegexMatcher matcher;
  for (const std::string& charset : charsets) {
    for (const auto& tail : tails) {
      const std::string body = declaring(charset, tail.bytes);
      const std::string text = decode_response_text(body, matcher);
      EXPECT_EQ(text.find('\0'), std::string::npos) << charset << ", tail " << tail.name;

      // The converter itself, with the whole listed name, over bytes that end
      // at an unreadable page.
      GuardedBytes guarded(body);
      ASSERT_TRUE(guarded.ok());
      std::u16string wide;
      platform::charset_to_utf16(guarded.view(), charset, wide);
    }
  }
}

}  // namespace
}  // namespace quill
