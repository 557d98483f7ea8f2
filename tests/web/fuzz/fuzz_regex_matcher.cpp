// libFuzzer target: a random pattern over a random text with random flags,
// then every match and group read back and a random replacement applied.
// Positions are byte offsets inside the subject or -2.
//
// Fields: control, pattern, text, replacement.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/fuzz_fields.h"
#include "web/regex_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quill::fuzz::FuzzFields in(data, size);
  const bool case_sensitive = in.flag();
  const bool multiline = in.flag();
  const bool global_search = in.flag();
  const bool quote_placeholder = in.flag();
  const std::string_view pattern = in.text();
  const std::string_view text = in.text();
  const std::string_view replacement = in.text();

  quill::RegexMatcher matcher;
  if (!matcher.execute(pattern, text, case_sensitive, multiline, global_search, quote_placeholder)) {
    FUZZ_CHECK(matcher.match_count() == 0 && matcher.replace(replacement).empty());
    return 0;
  }
  const int count = matcher.match_count();
  FUZZ_CHECK(count >= 0 && (global_search || count <= 1));
  const int groups = matcher.submatch_count();
  const auto in_subject = [&](int position, const std::string& piece) {
    return position == -2 ? piece.empty() : position >= 0 && static_cast<std::size_t>(position) <= text.size();
  };
  for (int m = 0; m <= count + 1; ++m) {
    int position = 0;
    const std::string whole = matcher.match_text(m, &position);
    FUZZ_CHECK(in_subject(position, whole));
    for (int g = 0; g <= groups + 1; ++g) {
      const std::string group = matcher.submatch_text(m, g, &position);
      FUZZ_CHECK(in_subject(position, group));
    }
  }
  matcher.replace(replacement);
  return 0;
}
