/*
 * Tests RegexMatcher, which runs a pattern over a byte string and keeps every match for later
 * queries. Matches and groups are numbered from 1, and positions are byte offsets into the
 * subject. Optional arguments to execute, in order, turn on case sensitivity (off by default),
 * multiline anchors (on), all matches rather than the first (on) and the quote placeholder (off).
 * execute returns false only for a bad pattern, and each call replaces the results of the one
 * before it.
 */
#include "web/regex_matcher.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/com.h"

namespace quill {
namespace {

// The optional `[^\w]` takes an opening quote, so only the charset name itself lands in group 1.
constexpr const char* charset_pattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

TEST(RegexMatcher, CharsetDeclarations) {
  struct Case {
    std::string text;
    const char* charset;
  };
  const Case cases[] = {
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", "utf-8"},
      {"<META CHARSET=GBK>", "GBK"},
      {"<meta charset=\"gbk\">", "gbk"},
      {gbk("<title>书</title><meta charset='big5'>"), "big5"},
      {"no tag at all", ""},
      {"<meta\ncharset=utf-8>", ""},       // `.` does not cross a line feed
      {"<meta\rcharset=utf-8>", "utf-8"},  // but a lone carriage return
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    // execute succeeds even when nothing matches, because its result reports only whether the
    // pattern compiled.
    ASSERT_TRUE(matcher.execute(charset_pattern, c.text)) << c.text;
    EXPECT_EQ(matcher.submatch_text(1, 1), c.charset) << c.text;
    // An empty expected charset marks a case with no match, so the count is 0 there and 1
    // otherwise.
    EXPECT_EQ(matcher.match_count(), *c.charset ? 1 : 0) << c.text;
  }
}

// A matcher raises the COM init count by one for its lifetime and lowers it again on destruction;
// an unused matcher answers with empty text and zero counts.
TEST(RegexMatcher, ConstructionAndDestructionBalanceCom) {
  const int before = platform::com_init_count();
  {
    RegexMatcher matcher;
    EXPECT_EQ(platform::com_init_count(), before + 1);
    EXPECT_EQ(matcher.pattern_text(), "");
    EXPECT_EQ(matcher.match_count(), 0);
    EXPECT_EQ(matcher.match_text(1), "");
  }
  EXPECT_EQ(platform::com_init_count(), before);
}

// With the sixth argument set, each "#引号" is rewritten to a double quote before compiling, and
// pattern_text shows the rewritten pattern. Without it, the placeholder is matched literally and
// finds nothing.
TEST(RegexMatcher, QuotePlaceholder) {
  RegexMatcher matcher;
  const std::string pattern = gbk("a=#引号(\\w+)#引号");
  ASSERT_TRUE(matcher.execute(pattern, "a=\"x1\"", false, true, true, true));
  EXPECT_EQ(matcher.submatch_text(1, 1), "x1");
  EXPECT_EQ(matcher.pattern_text(), "a=\"(\\w+)\"");
  ASSERT_TRUE(matcher.execute(pattern, "a=\"x1\""));  // without the flag the placeholder stays
  EXPECT_EQ(matcher.match_count(), 0);
  EXPECT_EQ(matcher.pattern_text(), pattern);
}

TEST(RegexMatcher, Options) {
  RegexMatcher matcher;
  // With the defaults, "^b\w" finds "bc" and "Bd" at line starts. The first "b" is not at a line
  // start, so it is skipped.
  ASSERT_TRUE(matcher.execute("^b\\w", "ab1\nbc2\nBd3"));
  EXPECT_EQ(matcher.match_count(), 2);  // multiline and folded by default
  EXPECT_EQ(matcher.match_text(2), "Bd");
  // Case-sensitive matching drops "Bd", which leaves "bc".
  ASSERT_TRUE(matcher.execute("^b\\w", "ab1\nbc2\nBd3", true));
  EXPECT_EQ(matcher.match_count(), 1);
  // Without multiline, ^ can only match at offset 0, which holds "a".
  ASSERT_TRUE(matcher.execute("^b\\w", "ab1\nbc2\nBd3", false, false));
  EXPECT_EQ(matcher.match_count(), 0);
  // A false fifth argument keeps only the first of the three digits.
  ASSERT_TRUE(matcher.execute("\\d", "a1b2c3", false, true, false));
  EXPECT_EQ(matcher.match_count(), 1);
  ASSERT_TRUE(matcher.execute("\\w+", gbk("中文abc")));  // \w is ASCII only
  EXPECT_EQ(matcher.match_text(1), "abc");
  // For "a*" over "baaa", the matches are an empty one at 0, then "aaa" at 1, then an empty one at
  // 4. After an empty match the search steps on by one.
  ASSERT_TRUE(matcher.execute("a*", "baaa"));  // empty matches step on
  ASSERT_EQ(matcher.match_count(), 3);
  EXPECT_EQ(matcher.match_text(2), "aaa");
  // A backreference to a group that did not take part matches empty, so "yz" matches and group 1
  // reads "".
  ASSERT_TRUE(matcher.execute("(x)?y\\1z", "yz"));  // unset group matches empty
  EXPECT_EQ(matcher.match_count(), 1);
  EXPECT_EQ(matcher.submatch_text(1, 1), "");
}

// Every match of the pattern, joined by "|".
TEST(RegexMatcher, LineAnchorsAndCaseFolding) {
  struct Case {
    const char* name;
    std::string pattern, text;
    bool case_sensitive, multiline;
    std::string matches;
  };
  const Case cases[] = {
      {"^ after a lone CR", "^\\w", "a\rb\nc", true, true, "a|b|c"},
      {"$ before a lone CR", "\\w$", "a\rb\nc", true, true, "a|b|c"},
      {"CR LF ends a line once", "^\\w+$", "ab\r\ncd", true, true, "ab|cd"},
      {"not multiline", "^\\w", "a\rb\nc", true, false, "a"},
      {"escaped anchors stay literal", "\\^\\$", "^$\r^$", true, true, "^$|^$"},
      {"anchors in a class stay literal", "[$^]", "a$\r^", true, true, "$|^"},
      {"] first in a class", "[]^]", "]^", true, true, "]|^"},
      {"a lone CR is crossed by .", "a.b", "a\rb", true, true, "a\rb"},
      {"full-width letters fold", "\xA3\xE1", "\xA3\xC1\xA3\xE1", false, true, "\xA3\xC1|\xA3\xE1"},
      {"Greek letters fold", gbk("α"), gbk("Αα"), false, true, gbk("Α") + "|" + gbk("α")},
      {"Cyrillic letters fold", gbk("я"), gbk("Я"), false, true, gbk("Я")},
      {"not when case matters", gbk("α"), gbk("Αα"), true, true, gbk("α")},
      {"\\w stays ASCII", "\\w+", gbk("αb"), false, true, "b"},
  };
  RegexMatcher matcher;
  for (const Case& c : cases) {
    ASSERT_TRUE(matcher.execute(c.pattern, c.text, c.case_sensitive, c.multiline)) << c.name;
    std::string matches;
    // Joins every match with "|" so that one string compare checks the count and the text of all
    // matches.
    for (int m = 1; m <= matcher.match_count(); ++m) matches += (m > 1 ? "|" : "") + matcher.match_text(m);
    EXPECT_EQ(matches, c.matches) << c.name;
  }
  ASSERT_TRUE(matcher.execute("^a$", "a"));
  EXPECT_EQ(matcher.pattern_text(), "^a$");  // the pattern as given
}

TEST(RegexMatcher, InvalidPatterns) {
  RegexMatcher matcher;
  // A valid run first leaves results behind, so the loop checks that each failed execute clears
  // them.
  ASSERT_TRUE(matcher.execute("(a)", "a"));
  for (const char* pattern : {"(", "a)", "[z-a]", "*x", "a{2,1}", "(?<n"}) {
    EXPECT_FALSE(matcher.execute(pattern, "a(b)")) << pattern;
    EXPECT_EQ(matcher.match_count(), 0) << pattern;
    EXPECT_EQ(matcher.submatch_count(), 0) << pattern;
    EXPECT_EQ(matcher.match_text(1), "") << pattern;
    EXPECT_EQ(matcher.replace("x"), "") << pattern;
    // A failed pattern is still recorded as the current pattern.
    EXPECT_EQ(matcher.pattern_text(), pattern);
  }
}

TEST(RegexMatcher, MatchesGroupsAndBytePositions) {
  RegexMatcher matcher;
  const std::string text = gbk("书名：《甲》 书名：《乙乙》");
  ASSERT_TRUE(matcher.execute(gbk("《(.+?)》"), text));
  ASSERT_EQ(matcher.match_count(), 2);
  EXPECT_EQ(matcher.submatch_count(), 1);
  int position = 0;
  EXPECT_EQ(matcher.match_text(2, &position), gbk("《乙乙》"));
  // Positions count GBK bytes, so each 2-byte character moves them by 2.
  EXPECT_EQ(position, static_cast<int>(text.find(gbk("《乙乙》"))));
  EXPECT_EQ(matcher.submatch_text(2, 1, &position), gbk("乙乙"));
  EXPECT_EQ(position, static_cast<int>(text.find(gbk("乙乙"))));
  // An out-of-range match, an out-of-range group or group 0 yields "" and sets the position to -2.
  EXPECT_EQ(matcher.submatch_text(3, 1, &position), "");
  EXPECT_EQ(position, -2);
  EXPECT_EQ(matcher.submatch_text(1, 2, &position), "");
  EXPECT_EQ(position, -2);
  EXPECT_EQ(matcher.submatch_text(1, 0, &position), "");  // group 0 does not exist
  EXPECT_EQ(position, -2);

  // Adjacent equal matches each get their own place.
  ASSERT_TRUE(matcher.execute("a", "aa"));
  EXPECT_EQ(matcher.match_text(2, &position), "a");
  EXPECT_EQ(position, 1);

  // A group repeated over a long subject outgrows the compiled code's stack;
  // the match is still found.
  const std::string long_subject = std::string(60000, 'a') + "c";
  ASSERT_TRUE(matcher.execute("(a|b)*c", long_subject));
  ASSERT_EQ(matcher.match_count(), 1);
  EXPECT_EQ(matcher.match_text(1, &position), long_subject);
}

// "$n" inserts group n, "$&" the match, "$`" and "$'" the text before and after it, and "$$" a
// dollar sign. A group number that does not exist, like "$3" or "$0", stays literal. "$11" is read
// as group 1 followed by "1", since only two groups exist.
TEST(RegexMatcher, Replace) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.execute("(\\w)(\\d)", "a1-b2"));
  struct Case {
    const char* replacement;
    const char* result;
  };
  const Case cases[] = {
      {"$2$1", "1a-2b"},    {"[$&]", "[a1]-[b2]"}, {"$$", "$-$"},   {"<$`>", "<>-<a1->"},
      {"<$'>", "<-b2>-<>"}, {"$3", "$3-$3"},       {"$0", "$0-$0"}, {"$11", "a1-b1"},
      {"$", "$-$"},         {"$x", "$x-$x"},       {"$02", "1-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(matcher.replace(c.replacement), c.result) << c.replacement;

  ASSERT_TRUE(matcher.execute("(\\w)(\\d)", "a1-b2", false, true, false));
  // Without the global flag, only the first match is replaced.
  EXPECT_EQ(matcher.replace("#"), "#-b2");
  ASSERT_TRUE(matcher.execute(gbk("乙"), gbk("甲乙丙乙")));
  EXPECT_EQ(matcher.replace(gbk("丁")), gbk("甲丁丙丁"));
}

}  // namespace
}  // namespace quill
