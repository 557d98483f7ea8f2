#pragma once
// One catalogue page read into its books: the name, date, description and
// detail link of each book inside the page's listing area. Pure; any thread.
// The scraper turns each book into a row of the list view.
//
// Fields are paired per book, never by index across four lists: the listing
// area is cut into one block per book, from one link marker to the next (the
// last block ends with the area), and each field is the first text between
// its markers inside that block, stripped of spaces, ASCII letters folded in
// the markers. So an empty or missing field of one book leaves that book's
// cell empty and moves no other book's fields:
//  - an empty, blank or missing name, date or description is an empty cell;
//  - a block without a link (an empty link, or one whose end marker is not
//    inside the block, or the text before the first link marker) gives no
//    book: a row without a detail address could download nothing.
// A book whose link marker is missing has no block of its own: its fields
// stand in the block of the book before it, after that book's own. The second
// name, date or description marker in a block ends the block's book, so they
// are not used, not even for a field the book before lacks, with one limit:
// the first field of a book without a link (its name, or its date when the
// name is missing too) is still taken by a book before it that lacks that
// field.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The cells 1 to 4 of one row; `link` as the page gives it until
// take_catalogue_row puts it behind the base address.
struct CatalogueRow {
  std::string name, date, description, link;
};

// The books of a page. Kept from page to page by the scraper so that its
// storage is reused.
struct CataloguePage {
  std::vector<CatalogueRow> books;
};

// Fills `page` from the listing area of `text` (its books cleared first) and
// returns the number of books, in the order of the page.
std::size_t read_catalogue_page(std::string_view text, CataloguePage& page);

// Book `j` (below the number of books), its texts moved out of `page`; the
// link is put behind `catalogue_base`.
CatalogueRow take_catalogue_row(CataloguePage& page, std::size_t j, std::string_view catalogue_base);

}  // namespace quill
