#pragma once
// The category catalogue scraper: fills the list view "列表" with the books of
// the category whose radio button is ticked, page by page, showing progress
// in "标签_提示". Controls are reached only through the toolkit operations.
//
// Threads: the body of the detached thread that a click of "按钮1" starts; it
// blocks its thread for every request and takes no lock. Any thread may call
// it. Only one run goes at a time: a call made while another run is in
// progress returns false at once and touches nothing (two runs would clear
// and fill the same list and share the category code).
//
// Results: nothing is reported beyond the hint texts. A failed first request
// gives page count 0: the run ends with an empty, enabled list. A failed page
// or one without the listing-area markers adds no rows.
//
// Decisions where the site's markup can be incomplete:
//  - Each row holds the fields of one book: the page is read book by book
//    (catalogue_page.h), so an empty or missing name, date or description
//    leaves that cell of that row empty and shifts no other row. A book
//    without a link gives no row.
//  - The page count is not trusted blindly: the run stops after
//    kMaxEmptyPagesInRow pages in a row gave no rows (failed requests, error
//    pages, pages without markers). An outage of up to 10 pages in a row
//    loses none of the pages after it, and a count such as 100000 against a
//    site with 5 pages ends 20 requests after the last page with rows.

#include <string>

#include "quill_config.h"

namespace quill {

inline constexpr int kMaxEmptyPagesInRow = 20;

// One run. `catalogue_base` is the catalogue site's base address (scheme and
// host, no trailing slash). Returns false when refused because another run
// is in progress, true when the run took place (whatever it found).
bool scrape_catalogue(const std::string& catalogue_base = config::kCatalogueBase);

// Whether a run is in progress now.
bool catalogue_run_in_progress();

// The category code kept from run to run (empty before the first run).
std::string current_category_code();

// Frees the category code (the exit routine's last step); the next run
// starts as the first one did.
void release_category_code();

}  // namespace quill
