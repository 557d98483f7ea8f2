#include "catalogue/catalogue_page.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "text/text_rules.h"

namespace quill {
namespace {

// The site's markers, as GBK text, matched byte for byte (line breaks included).
struct Markers {
  std::string area_start = gbk("<input type=\"submit\" value=\"站内搜索\">\r");
  std::string area_end = gbk("<h2><span class=\"boxhead\">下载栏目导航</span></h2>");
  std::string name_start = gbk("全集\">");
  std::string name_end = "</a>";
  std::string date_start = "mainListDate\"><span class=\"oldDate\">";
  std::string date_end = "</span>";
  std::string description_start = "soft_content_1\">";
  std::string description_end = "</div>\r";
  std::string link_start = "mainSoftName\"><a href=\"";
  std::string link_end = "\" title=\"";
};

// A field's markers, prepared for repeated searches with ASCII letters folded
// (the fields were always collected that way).
class Field final {
 public:
  Field(const std::string& start, const std::string& end)
      : start_(start, true), end_(end, true), start_length_(static_cast<int>(start.size())) {}

  // The first text between the markers inside `block`, stripped of spaces;
  // empty when either marker is missing there. `p` is where the start marker
  // first stands in a text that begins with `block` (-1 for nowhere): the
  // first in `block` too when it fits there.
  std::string first_in(std::string_view block, int p) const {
    if (p == -1 || static_cast<std::size_t>(p - 1 + start_length_) > block.size()) return {};
    const int q = p + start_length_;
    const int e = end_.find(block, q);
    if (e == -1) return {};
    return strip_spaces(block.substr(static_cast<std::size_t>(q - 1), static_cast<std::size_t>(e - q)));
  }
  // Position of the start marker at or after `from` (1-based), or -1.
  int find_start(std::string_view text, int from) const { return start_.find(text, from); }
  int start_length() const { return start_length_; }
  // Positions of the first and second start markers in `text`, -1 for none.
  struct Starts {
    int first = -1;
    int second = -1;
  };
  Starts find_starts(std::string_view text) const {
    const int first = start_.find(text, 1);
    return {first, first == -1 ? -1 : start_.find(text, first + start_length_)};
  }

 private:
  Locator start_, end_;
  int start_length_;
};

struct Fields {
  Markers m;
  Field name{m.name_start, m.name_end};
  Field date{m.date_start, m.date_end};
  Field description{m.description_start, m.description_end};
  Field link{m.link_start, m.link_end};
  // The listing area's markers as text_between reads them, byte for byte.
  std::string area_start = replace_quote_placeholder(m.area_start);
  std::string area_end = replace_quote_placeholder(m.area_end);
  Locator find_area_start{area_start, false};
  Locator find_area_end{area_end, false};

  // The listing area of `text`, as text_between cuts it, in place.
  std::string_view area_of(std::string_view text) const {
    const int p = find_area_start.find(text, 1);
    if (p == -1) return {};
    const int q = p + static_cast<int>(area_start.size());
    const int e = find_area_end.find(text, q);
    if (e == -1 || static_cast<std::size_t>(q) > text.size() || e <= q) return {};
    return text.substr(static_cast<std::size_t>(q - 1), static_cast<std::size_t>(e - q));
  }
};

const Fields& fields() {
  static const Fields f;
  return f;
}

// The part of `block` that belongs to its book, and where the name, date
// and description start markers first stand in `block`. A book whose link
// marker is missing has no block of its own: its fields follow those of the
// book before it. The second name, date or description marker ends that book.
struct OwnPart {
  std::string_view text;
  int name = -1, date = -1, description = -1;
};
OwnPart own_part(std::string_view block, const Fields& f) {
  std::size_t end = block.size();
  const Field::Starts name = f.name.find_starts(block), date = f.date.find_starts(block),
                      description = f.description.find_starts(block);
  for (const Field::Starts& starts : {name, date, description}) {
    if (starts.second != -1) end = std::min(end, static_cast<std::size_t>(starts.second - 1));
  }
  return {block.substr(0, end), name.first, date.first, description.first};
}

}  // namespace

std::size_t read_catalogue_page(std::string_view text, CataloguePage& page) {
  const Fields& f = fields();
  page.books.clear();
  const std::string_view view = f.area_of(text);
  int start = f.link.find_start(view, 1);
  while (start != -1) {
    const int next = f.link.find_start(view, start + f.link.start_length());
    const std::size_t from = static_cast<std::size_t>(start - 1);
    const std::string_view block =
        next == -1 ? view.substr(from) : view.substr(from, static_cast<std::size_t>(next - start));
    const OwnPart own = own_part(block, f);
    // The block starts with its link marker.
    std::string link = f.link.first_in(own.text, 1);
    if (!link.empty()) {
      page.books.push_back({f.name.first_in(own.text, own.name), f.date.first_in(own.text, own.date),
                            f.description.first_in(own.text, own.description), std::move(link)});
    }
    start = next;
  }
  return page.books.size();
}

CatalogueRow take_catalogue_row(CataloguePage& page, std::size_t j, std::string_view catalogue_base) {
  CatalogueRow row = std::move(page.books[j]);
  row.link.insert(0, catalogue_base);
  return row;
}

}  // namespace quill
