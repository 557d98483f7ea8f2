#pragma once
// One catalogue page read into its books: the names, dates, descriptions and
// detail links inside the page's listing area. Pure; any thread. The scraper
// turns each book into a row of the list view.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The four lists of a page. Kept from page to page by the scraper so that
// their storage is reused.
struct CataloguePage {
  std::vector<std::string> names, dates, descriptions, links;
};

// The cells 1 to 4 of one row.
struct CatalogueRow {
  std::string name, date, description, link;
};

// Fills `page` from the listing area of `text` (all lists cleared first) and
// returns the number of books: one per name, whatever the other lists hold.
std::size_t read_catalogue_page(std::string_view text, CataloguePage& page);

// Row `j` (below the number of names), its texts moved out of `page`. A date,
// description or link the page lacks is empty text; a link is put behind
// `catalogue_base`.
CatalogueRow take_catalogue_row(CataloguePage& page, std::size_t j, std::string_view catalogue_base);

}  // namespace quill
