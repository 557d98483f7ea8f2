// libFuzzer target: response decoding of random bodies. The control field
// picks a byte-order mark and a meta tag with a declared charset to put in
// front of the body, or leaves the body alone; the decoded text never holds a
// zero byte, and the wide conversions keep their shapes.
//
// Fields: control, body, charset name (used when the control asks for a
// charset of its own).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/fuzz_fields.h"
#include "web/regex_matcher.h"
#include "web/response_decoding.h"

namespace {

constexpr std::array<std::string_view, 4> kMarks = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
constexpr std::array<std::string_view, 12> kCharsets = {"utf-8",      "UTF-8",     "gbk",    "gb2312",
                                                        "gb18030",    "big5",      "utf-16", "utf-16be",
                                                        "iso-8859-1", "shift_jis", "koi8-r", "x-unknown"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quill::fuzz::FuzzFields in(data, size);
  const std::string_view mark = kMarks[in.byte() % kMarks.size()];
  const int charset_choice = in.number(0, kCharsets.size() + 1);
  const std::string_view body = in.text();
  const std::string_view own_charset = in.text();

  std::string page(mark);
  if (charset_choice < static_cast<int>(kCharsets.size())) {
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    page += kCharsets[charset_choice];
    page += "\">";
  } else if (charset_choice == static_cast<int>(kCharsets.size())) {
    page += "<meta charset=\"";
    page += own_charset;
    page += "\">";
  }
  page += body;

  quill::RegexMatcher matcher;
  const std::string text = quill::decode_response_text(page, matcher);
  FUZZ_CHECK(text.find('\0') == std::string::npos);

  const std::string wide = quill::ansi_to_wide(body, true);
  FUZZ_CHECK(wide.size() % 2 == 0);
  const std::string back = quill::wide_to_ansi(wide);
  FUZZ_CHECK(back.find('\0') == std::string::npos);
  FUZZ_CHECK(quill::wide_to_ansi(body).find('\0') == std::string::npos);
  return 0;
}
