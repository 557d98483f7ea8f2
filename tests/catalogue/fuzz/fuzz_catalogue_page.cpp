// libFuzzer target: one catalogue page (random bytes around the site's
// markers) read into rows. Each row comes from one name; cells are texts
// without zero bytes, and a link is the base address followed by the page's
// link.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/catalogue_page.h"
#include "support/fuzz_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view base = "http://127.0.0.1:18080";
  quill::CataloguePage page;
  // Twice through the same lists, as the scraper reuses them page after page.
  for (int round = 0; round < 2; ++round) {
    const std::size_t count = quill::read_catalogue_page(text, page);
    FUZZ_CHECK(count == page.names.size());
    const std::size_t links = page.links.size();
    for (std::size_t j = 0; j < count; ++j) {
      const quill::CatalogueRow row = quill::take_catalogue_row(page, j, base);
      FUZZ_CHECK(!row.name.empty());
      FUZZ_CHECK(j < links ? row.link.starts_with(base) : row.link.empty());
    }
  }
  return 0;
}
