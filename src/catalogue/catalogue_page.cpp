#include "catalogue/catalogue_page.h"

#include <utility>

#include "platform/codepage.h"
#include "text/text_extraction.h"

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

const Markers& markers() {
  static const Markers m;
  return m;
}

// The item taken out of its list, or empty text past the list's end.
std::string take_item(std::vector<std::string>& items, std::size_t j) {
  return j < items.size() ? std::move(items[j]) : std::string();
}

}  // namespace

std::size_t read_catalogue_page(std::string_view text, CataloguePage& page) {
  const Markers& m = markers();
  const std::string area = text_between(text, m.area_start, m.area_end);
  all_text_between(area, m.name_start, m.name_end, page.names);
  all_text_between(area, m.date_start, m.date_end, page.dates);
  all_text_between(area, m.description_start, m.description_end, page.descriptions);
  all_text_between(area, m.link_start, m.link_end, page.links);
  return page.names.size();
}

CatalogueRow take_catalogue_row(CataloguePage& page, std::size_t j, std::string_view catalogue_base) {
  CatalogueRow row;
  row.name = take_item(page.names, j);
  row.date = take_item(page.dates, j);
  row.description = take_item(page.descriptions, j);
  if (j < page.links.size()) {
    row.link.reserve(catalogue_base.size() + page.links[j].size());
    row.link.append(catalogue_base).append(page.links[j]);
  }
  return row;
}

}  // namespace quill
