// libFuzzer target: one catalogue page (random bytes around the site's
// markers) read into rows. Each row comes from one book block and has a
// link; its link cell is the base address followed by that link, and no cell
// holds the markers' ends (a field never runs into the next one).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/catalogue_page.h"
#include "support/fuzz_fields.h"
#include "text/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view base = "http://127.0.0.1:18080";
  quill::CataloguePage page;
  // Twice through the same storage, as the scraper reuses it page after page.
  for (int round = 0; round < 2; ++round) {
    const std::size_t count = quill::read_catalogue_page(text, page);
    FUZZ_CHECK(count == page.books.size());
    for (std::size_t j = 0; j < count; ++j) {
      const quill::CatalogueRow row = quill::take_catalogue_row(page, j, base);
      FUZZ_CHECK(row.link.size() > base.size() && row.link.starts_with(base));
      // A field ends at the first end marker after its start.
      FUZZ_CHECK(quill::locate(row.link, "\" title=\"", 1, true) == -1);
      FUZZ_CHECK(quill::locate(row.name, "</a>", 1, true) == -1);
      FUZZ_CHECK(quill::locate(row.date, "</span>", 1, true) == -1);
      FUZZ_CHECK(quill::locate(row.description, "</div>\r", 1, true) == -1);
    }
  }
  return 0;
}
