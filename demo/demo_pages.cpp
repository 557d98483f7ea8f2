/*
 * Generates the demo site's content from numbers alone. mix scrambles a book id into a hash, and
 * separate bit ranges of that hash pick a listing entry's words, date and descriptions, so
 * demo_book returns the same entry for the same id every time. book_id packs category, page and
 * position into that id, catalogue_page renders entries into the site's markup, and awkward_books
 * puts hard titles on otherwise generated entries. archive_size and archive_bytes use the same
 * hash to give each id a fixed size and content that can be produced from any offset.
 */
#include "demo/demo_pages.h"

#include <array>

#include "platform/codepage.h"

namespace quill::demo {
namespace {

std::uint64_t mix(std::uint64_t x) {
  // splitmix64 finaliser: cheap, well spread, reproducible.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

constexpr std::array<const char*, 12> kFirstWords = {"星河", "青云", "天命", "苍穹", "山海", "烟雨",
                                                     "剑来", "长风", "九州", "龙城", "寒江", "明月"};
constexpr std::array<const char*, 10> kSecondWords = {"长歌", "归途", "传说", "纪元", "行者",
                                                      "志异", "问道", "风云", "旧事", "无双"};
constexpr std::array<const char*, 6> kDescriptions = {
    "少年离家远行，一路斩妖除魔，终成一代宗师。", "都市之中暗流涌动，他带着秘密回到故乡。",
    "一觉醒来回到千年之前，她要改写自己的命运。", "虚拟世界里的一场比赛，牵出现实中的旧案。",
    "古宅深夜的灯火，照见一段不肯散去的往事。",   "飞船穿过星门，人类第一次听见远方的回答。",
};

}  // namespace

const std::vector<std::string>& category_codes() {
  static const std::vector<std::string> codes = {"1", "2", "3", "12", "5", "6", "7", "15"};
  return codes;
}

// The code's characters are read as decimal digits and the category lands in the millions: code
// "12", page 3, index 5, 20 per page gives 12000000 + 2 * 20 + 5 = 12000045.
std::uint64_t book_id(std::string_view code, int page, int index, int books_per_page) {
  std::uint64_t category = 0;
  for (char c : code) category = category * 10 + static_cast<unsigned char>(c - '0') % 10;
  return category * 1000000 + static_cast<std::uint64_t>(page - 1) * books_per_page + index;
}

std::string book_link(std::uint64_t id) { return "/book.com/" + std::to_string(id) + ".html"; }

DemoBook demo_book(std::uint64_t id) {
  std::uint64_t h = mix(id);
  // The name ends in id % 1000000, the position part of the id, so books of one category at
  // different positions get different names.
  DemoBook book;
  book.name = gbk(kFirstWords[h % kFirstWords.size()]) + gbk(kSecondWords[(h >> 8) % kSecondWords.size()]) +
              std::to_string(id % 1000000);
  int month = static_cast<int>((h >> 16) % 12) + 1;
  // Days stop at 28 so every month gives a real date.
  int day = static_cast<int>((h >> 24) % 28) + 1;
  book.date = "2026-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
              std::string(day < 10 ? "0" : "") + std::to_string(day);
  book.description = gbk(kDescriptions[(h >> 32) % kDescriptions.size()]);
  // Every third description spans two lines, as the site's editors write them.
  if (id % 3 == 0) book.description += "\r\n" + gbk(kDescriptions[(h >> 40) % kDescriptions.size()]);
  book.link = book_link(id);
  return book;
}

std::vector<DemoBook> awkward_books() {
  std::string ninety, ten_thousand;
  for (int i = 0; i < 18; ++i) ninety += gbk("很长的书名");
  for (int i = 0; i < 10000; ++i) ten_thousand += gbk("长");
  const std::string titles[] = {
      "   ",                       // only spaces
      "..",                        //
      gbk("甲/乙"),                //
      ninety,                      // 270 bytes in UTF-8
      gbk("名字\t制表"),           // a tab
      gbk("控制\x01字符\x7F"),     // control characters
      gbk("同名书"),               // two different books ...
      gbk("同名书"),               // ... with one title
      "",                          // empty
      ".",                         //
      gbk(".隐藏"),                // a leading dot hides a file
      gbk("上/下/"),               //
      "\xFF\xFE" + gbk("坏字节"),  // a byte pair that is no GBK character
      gbk("末尾点.."),             // trailing dots
      ten_thousand,                //
  };
  std::vector<DemoBook> books;
  // Fifteen titles take ids 99000001 to 99000015. The title replaces only the name, so even the
  // two equal titles keep separate links and archives.
  std::uint64_t id = 99000001;
  for (const std::string& title : titles) {
    DemoBook book = demo_book(id++);
    book.name = title;
    books.push_back(std::move(book));
  }
  // Index 2 is the title with a slash and index 4 the one with a tab.
  books[2].description.clear();
  books[4].date.clear();
  return books;
}

std::string catalogue_page(std::string_view code, int page, std::string_view page_count_text,
                           const std::vector<DemoBook>& books, const PageLayout& layout) {
  std::string p;
  p.reserve(1024 + books.size() * 400);
  p += "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + layout.charset +
       "\">\r\n";
  p += "<title>" + gbk("小说下载") + " class_" + std::string(code) + " " + std::to_string(page) + "</title>\r\n";
  p += "</head>\r\n<body>\r\n<div class=\"search\"><form action=\"/search.asp\" method=\"get\">";
  p += "<input type=\"text\" name=\"q\">";
  // The submit button and the navigation heading further down are the listing markers that
  // with_listing_markers false leaves out.
  if (layout.with_listing_markers) p += "<input type=\"submit\" value=\"" + gbk("站内搜索") + "\">";
  p += "\r\n</form></div>\r\n<div class=\"mainList\">\r\n";
  for (const DemoBook& b : books) {
    p += "<div class=\"mainListItem\">\r\n";
    p += "<div class=\"mainSoftName\"><a href=\"" + b.link + "\" title=\"" + b.name + gbk("全集") + "\">" + b.name +
         "</a></div>\r\n";
    p += "<div class=\"mainListDate\"><span class=\"oldDate\">" + b.date + "</span></div>\r\n";
    p += "<div class=\"soft_content_1\">" + b.description + "</div>\r\n";
    p += "</div>\r\n";
  }
  p += "</div>\r\n<table><tr><td class=\"tabletitle1\" title=\"" + gbk("页次") + "\">&nbsp;" + std::to_string(page) +
       "/" + std::string(page_count_text) + gbk("页") + "&nbsp;</td>" + layout.after_count_cell;
  // The next-page link names page + 1 on every page; the site answers a page past
  // pages_per_category with 404.
  p += "<td class=\"tabletitle2\"><a href=\"/class_" + std::string(code) + "_" + std::to_string(page + 1) + ".html\">" +
       gbk("下一页") + "</a></td></tr></table>\r\n";
  if (layout.with_listing_markers) p += "<h2><span class=\"boxhead\">" + gbk("下载栏目导航") + "</span></h2>";
  p += "\r\n<ul>";
  for (const std::string& c : category_codes()) p += "<li><a href=\"/class_" + c + ".html\">" + c + "</a></li>";
  p += "</ul>\r\n</body>\r\n</html>\r\n";
  return p;
}

std::size_t archive_size(std::uint64_t id, std::size_t min_size, std::size_t max_size) {
  // The hash modulo the range's width picks the size: min 4096 and max 4100 give a remainder of 0
  // to 4, so a size from 4096 to 4100.
  if (max_size <= min_size) return min_size;
  return min_size + mix(id ^ 0xA5A5A5A5ULL) % (max_size - min_size + 1);
}

void archive_bytes(std::uint64_t id, std::size_t offset, std::size_t length, std::string& out) {
  // The literal's explicit \x00 belongs to the signature, so sizeof minus the terminator leaves
  // seven signature bytes.
  static constexpr char kSignature[] = "Rar!\x1a\x07\x00";
  out.resize(length);
  // Later bytes come from one hashed word per aligned 8-byte block, byte k being bits 8k to 8k+7,
  // so any offset and length give the same bytes. Offset 5, length 4 takes positions 5 and 6 from
  // the signature, 7 from block 0's word and 8 from block 1's word.
  for (std::size_t i = 0; i < length;) {
    std::size_t pos = offset + i;
    if (pos < sizeof kSignature - 1) {
      out[i++] = kSignature[pos];
      continue;
    }
    std::uint64_t word = mix(id * 0x100000001B3ULL + pos / 8);
    for (std::size_t k = pos % 8; k < 8 && i < length; ++k, ++i) out[i] = static_cast<char>(word >> (k * 8));
  }
}

}  // namespace quill::demo
