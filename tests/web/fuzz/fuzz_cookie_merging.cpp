// libFuzzer target: cookie merging of two random cookie texts. The merged
// text is what the old variable holds, names no deleted pair and repeats no
// pair.
//
// Fields: control (unused), old cookies, new cookies, separator for
// join_distinct.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fuzz_fields.h"
#include "text/text_rules.h"
#include "web/cookie_merging.h"

namespace {

bool has_repeats(std::vector<std::string> pieces) {
  std::sort(pieces.begin(), pieces.end());
  return std::adjacent_find(pieces.begin(), pieces.end()) != pieces.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quill::fuzz::FuzzFields in(data, size);
  std::string old_cookies(in.text());
  std::string new_cookies(in.text());
  const std::string separator(in.text());

  const std::string merged = quill::merge_cookies(old_cookies, new_cookies);
  FUZZ_CHECK(merged == old_cookies);
  const std::vector<std::string> pairs = quill::split_on(merged, "; ");
  FUZZ_CHECK(!has_repeats(pairs));
  for (const std::string& pair : pairs) FUZZ_CHECK(!pair.ends_with("=deleted"));

  const std::string joined = quill::join_distinct(new_cookies, separator);
  FUZZ_CHECK(joined.size() <= new_cookies.size());
  if (!separator.empty()) FUZZ_CHECK(!has_repeats(quill::split_on(joined, separator)));
  return 0;
}
