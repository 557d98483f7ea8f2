// One catalogue page read into books: each row holds the fields of one and
// the same book, whichever field of another book is empty, blank or missing.
// Pages are the demo site's markup with one book's entry changed.

#include "catalogue/catalogue_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "demo/demo_pages.h"
#include "platform/codepage.h"

namespace quill {
namespace {

using demo::DemoBook;
constexpr std::string_view kBase = "http://site.com";
constexpr int kBooks = 4;

// Book `n`: every field names its book, so a field on the wrong row shows.
DemoBook book(int n) {
  const std::string k = std::to_string(n);
  return {gbk("书名") + k, "2026-01-0" + k, gbk("简介") + k + "\r\n" + gbk("第二行"), "/book.com/" + k + ".html"};
}

std::vector<std::string> cells(const CatalogueRow& row) { return {row.name, row.date, row.description, row.link}; }

std::vector<std::vector<std::string>> read_rows(const std::string& page_text) {
  CataloguePage page;
  std::vector<std::vector<std::string>> rows;
  const std::size_t count = read_catalogue_page(page_text, page);
  for (std::size_t j = 0; j < count; ++j) rows.push_back(cells(take_catalogue_row(page, j, kBase)));
  return rows;
}

// Applies `edit` to the entry of book `index` (0-based) inside `page`.
void edit_entry(std::string& page, int index, const std::function<void(std::string&)>& edit) {
  const std::string item = "<div class=\"mainListItem\">";
  std::size_t at = page.find(item);
  for (int i = 0; i < index; ++i) at = page.find(item, at + 1);
  std::size_t end = page.find(item, at + 1);
  if (end == std::string::npos) end = page.find("<table>", at);
  std::string entry = page.substr(at, end - at);
  edit(entry);
  page.replace(at, end - at, entry);
}

void erase_between(std::string& text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.erase(at, text.find(to, at) + to.size() - at);
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

enum class Field { name, date, description, link };
enum class Kind { empty, blank, missing };

struct Case {
  const char* label;
  Field field;
  Kind kind;
};

// Sets the field of `b` for the empty and blank kinds; the missing kind edits
// the rendered entry instead.
void blank_field(DemoBook& b, Field field, const std::string& value) {
  switch (field) {
    case Field::name:
      b.name = value;
      break;
    case Field::date:
      b.date = value;
      break;
    case Field::description:
      b.description = value;
      break;
    case Field::link:
      b.link = value;
      break;
  }
}

void remove_field(std::string& entry, Field field, const DemoBook& b) {
  switch (field) {
    case Field::name:  // the title without the word the name marker begins with
      replace_once(entry, gbk("全集") + "\">", "\">");
      break;
    case Field::date:
      erase_between(entry, "<div class=\"mainListDate\">", "</div>\r\n");
      break;
    case Field::description:
      erase_between(entry, "<div class=\"soft_content_1\">", "</div>\r\n");
      break;
    case Field::link:
      replace_once(entry, "<a href=\"" + b.link + "\" title=\"", "<a title=\"");
      break;
  }
}

TEST(CataloguePage, EachRowHoldsTheFieldsOfOneBook) {
  const Case cases[] = {
      {"empty name", Field::name, Kind::empty},
      {"blank name", Field::name, Kind::blank},
      {"missing name", Field::name, Kind::missing},
      {"empty date", Field::date, Kind::empty},
      {"blank date", Field::date, Kind::blank},
      {"missing date", Field::date, Kind::missing},
      {"empty description", Field::description, Kind::empty},
      {"blank description", Field::description, Kind::blank},
      {"missing description", Field::description, Kind::missing},
      {"empty link", Field::link, Kind::empty},
      {"blank link", Field::link, Kind::blank},
      {"missing link", Field::link, Kind::missing},
  };
  for (const Case& c : cases) {
    for (int target : {0, 1, kBooks - 1}) {
      std::vector<DemoBook> books;
      for (int n = 1; n <= kBooks; ++n) books.push_back(book(n));
      if (c.kind == Kind::empty) blank_field(books[target], c.field, "");
      // ASCII and full-width spaces; both are stripped.
      if (c.kind == Kind::blank) blank_field(books[target], c.field, gbk("  　 "));
      std::string page = demo::catalogue_page("1", 1, "1", books);
      if (c.kind == Kind::missing) {
        edit_entry(page, target, [&](std::string& entry) { remove_field(entry, c.field, books[target]); });
      }

      std::vector<std::vector<std::string>> expected;
      for (int j = 0; j < kBooks; ++j) {
        if (j == target && c.field == Field::link) continue;  // no link, no row
        const DemoBook b = book(j + 1);
        std::vector<std::string> row = {b.name, b.date, b.description, std::string(kBase) + b.link};
        if (j == target) row[static_cast<int>(c.field)].clear();
        expected.push_back(row);
      }
      EXPECT_EQ(read_rows(page), expected) << c.label << " in book " << target + 1;
    }
  }
}

// Several books each missing something on one page, as the site's editors
// leave them: nothing moves to another row.
TEST(CataloguePage, GapsInSeveralBooksShiftNothing) {
  std::vector<DemoBook> books;
  for (int n = 1; n <= 6; ++n) books.push_back(book(n));
  books[0].description = "";
  books[1].name = " ";
  books[3].date = "";
  std::string page = demo::catalogue_page("1", 1, "1", books);
  edit_entry(page, 2, [&](std::string& e) { remove_field(e, Field::description, books[2]); });
  edit_entry(page, 4, [&](std::string& e) { remove_field(e, Field::date, books[4]); });
  edit_entry(page, 5, [&](std::string& e) { remove_field(e, Field::name, books[5]); });

  std::vector<std::vector<std::string>> expected;
  for (int n = 1; n <= 6; ++n) {
    const DemoBook b = book(n);
    expected.push_back({b.name, b.date, b.description, std::string(kBase) + b.link});
  }
  expected[0][2].clear();
  expected[1][0].clear();
  expected[2][2].clear();
  expected[3][1].clear();
  expected[4][1].clear();
  expected[5][0].clear();
  EXPECT_EQ(read_rows(page), expected);
}

// Where the markup around a link goes wrong: the block ends at the next link
// marker, markers fold ASCII case, and a link cut short gives no book.
TEST(CataloguePage, LinkMarkersCutTheBlocks) {
  struct Markup {
    const char* label;
    std::function<void(std::string&)> edit;  // applied to book 2's entry
    bool book2_listed;
  };
  const std::string link2 = book(2).link;
  const Markup cases[] = {
      {"link without its end marker",
       [&](std::string& e) { replace_once(e, link2 + "\" title=\"", link2 + "\" alt=\""); }, false},
      {"markers in upper case",
       [&](std::string& e) {
         replace_once(e, "mainSoftName\"><a href=\"", "MAINSOFTNAME\"><A HREF=\"");
         replace_once(e, "mainListDate\"><span class=\"oldDate\">", "MAINLISTDATE\"><SPAN CLASS=\"OLDDATE\">");
         replace_once(e, "</span>", "</SPAN>");
       },
       true},
      {"name marker twice: the first counts",
       [&](std::string& e) { e += "<div>" + gbk("另一本全集") + "\">" + gbk("别名") + "</a></div>\r\n"; }, true},
  };
  for (const Markup& c : cases) {
    std::vector<DemoBook> books = {book(1), book(2), book(3)};
    std::string page = demo::catalogue_page("1", 1, "1", books);
    edit_entry(page, 1, c.edit);
    std::vector<std::vector<std::string>> expected;
    for (int n = 1; n <= 3; ++n) {
      if (n == 2 && !c.book2_listed) continue;
      const DemoBook b = book(n);
      expected.push_back({b.name, b.date, b.description, std::string(kBase) + b.link});
    }
    EXPECT_EQ(read_rows(page), expected) << c.label;
  }
}

// A book without a link marker has no block of its own: its fields stand
// after those of the book before, which must not take them for its own.
TEST(CataloguePage, BookWithoutLinkLendsNothingToTheBookBefore) {
  struct Gap {
    const char* label;
    Field missing_in_book1;
    bool book2_anchor_gone;  // false: only its link marker is gone, its name stays
  };
  const Gap cases[] = {
      {"no date before a book without link", Field::date, false},
      {"no description before a book without link", Field::description, false},
      {"no description before a book without anchor", Field::description, true},
  };
  for (const Gap& c : cases) {
    std::vector<DemoBook> books = {book(1), book(2), book(3)};
    std::string page = demo::catalogue_page("1", 1, "1", books);
    edit_entry(page, 0, [&](std::string& e) { remove_field(e, c.missing_in_book1, books[0]); });
    edit_entry(page, 1, [&](std::string& e) {
      if (c.book2_anchor_gone) {
        erase_between(e, "<div class=\"mainSoftName\">", "</div>\r\n");
      } else {
        remove_field(e, Field::link, books[1]);
      }
    });
    const DemoBook b1 = book(1), b3 = book(3);
    std::vector<std::vector<std::string>> expected = {{b1.name, b1.date, b1.description, std::string(kBase) + b1.link},
                                                      {b3.name, b3.date, b3.description, std::string(kBase) + b3.link}};
    expected[0][static_cast<int>(c.missing_in_book1)].clear();
    EXPECT_EQ(read_rows(page), expected) << c.label;
  }
}

TEST(CataloguePage, PageWithoutListingAreaOrLinksGivesNoBooks) {
  demo::PageLayout no_markers;
  no_markers.with_listing_markers = false;
  CataloguePage page;
  page.books.push_back({"left", "over", "from", "before"});
  EXPECT_EQ(read_catalogue_page(demo::catalogue_page("1", 1, "1", {book(1)}, no_markers), page), 0u);
  EXPECT_TRUE(page.books.empty());
  EXPECT_EQ(read_catalogue_page(demo::catalogue_page("1", 1, "1", {}), page), 0u);
}

}  // namespace
}  // namespace quill
