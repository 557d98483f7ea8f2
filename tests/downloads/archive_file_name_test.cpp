// The file name of a book's archive: every title gives one usable name.

#include "downloads/archive_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace quill::downloads {
namespace {

// A times of zero or less gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Titles and ids go in as GBK, and names come out as UTF-8. Because of this, titles are built with
// gbk() while the expected names are plain literals.
TEST(ArchiveFileName, EveryTitleGivesOneUsableName) {
  struct Case {
    const char* label;
    std::string title;  // GBK
    std::string id;     // GBK
    std::string expected;
  };
  const Case cases[] = {
      {"plain", gbk("测试书"), "7", "测试书.rar"},
      {"slash", gbk("甲/乙"), "7", "甲／乙.rar"},
      {"slashes only", "//", "7", "／／.rar"},
      {"path climbing out", "../escape", "7", "．.／escape.rar"},
      {"backslash is a plain character here", "a\\b", "7", "a\\b.rar"},
      {"empty", "", "7", "7.rar"},
      {"dot", ".", "7", "7.rar"},
      {"dot dot", "..", "7", "7.rar"},
      {"only spaces", "   ", "7", "7.rar"},
      {"only full-width spaces", gbk("　 　"), "7", "7.rar"},
      {"spaces around a name stay", gbk(" 书 "), "7", " 书 .rar"},
      {"leading dot would hide it", ".hidden", "7", "．hidden.rar"},
      {"trailing dots stay", gbk("末尾点.."), "7", "末尾点...rar"},
      {"tab", gbk("名字\t制表"), "7", "名字_制表.rar"},
      {"line breaks and DEL", "a\r\nb\x7F", "7", "a__b_.rar"},
      {"control characters only", "\x01\x1F", "7", "__.rar"},
      {"NUL", std::string("a\0b", 3), "7", "a_b.rar"},
      // Byte pairs that are no GBK character show as '?' on the row, and so
      // in the name; a lead byte at the end too.
      {"invalid GBK pair", "\xFF\xFF" + gbk("书"), "7", "?书.rar"},
      {"lead byte at the end", gbk("书") + "\x81", "7", "书?.rar"},
      {"unusable title, id with a slash", "..", "b.com/9", "b.com／9.rar"},
      {"unusable title, id with a leading dot", "", ".9", "．9.rar"},
      {"unusable title and id", "..", "  ", "book.rar"},
      {"unusable title, no id", " ", "", "book.rar"},
      // 251 bytes of name and ".rar" make the most a file name holds.
      {"90 Chinese characters", repeat(gbk("长"), 90), "7", repeat("长", 83) + ".rar"},
      {"10,000 Chinese characters", repeat(gbk("长"), 10000), "7", repeat("长", 83) + ".rar"},
      {"10,000 ASCII characters", std::string(10000, 'x'), "7", std::string(251, 'x') + ".rar"},
      {"cut never splits a character", "x" + repeat(gbk("长"), 100), "7", "x" + repeat("长", 83) + ".rar"},
      {"stand-ins count toward the length", std::string(100, '/'), "7", repeat("／", 83) + ".rar"},
      {"long only spaces", std::string(10000, ' '), "7", "7.rar"},
      {"long id", "", std::string(300, '9'), std::string(251, '9') + ".rar"},
  };
  // Besides the exact name, every case must keep the general rules: the name fits the byte limit,
  // holds no slash or NUL, and does not start with a dot.
  for (const Case& c : cases) {
    const std::string name = archive_file_name(c.title, c.id);
    EXPECT_EQ(name, c.expected) << c.label;
    // The cut works in whole characters. 83 three-byte characters make 249 bytes, and an 84th
    // would make 252, past the 251 allowed before ".rar", so 83 is the most that fits.
    EXPECT_LE(name.size(), kMaxFileNameBytes) << c.label;
    // The two-byte string puts NUL in the searched set; a plain literal would end at the NUL and
    // search for '/' alone.
    EXPECT_EQ(name.find_first_of(std::string("/\0", 2)), std::string::npos) << c.label;
    EXPECT_NE(name.front(), '.') << c.label;
  }
}

}  // namespace
}  // namespace quill::downloads
