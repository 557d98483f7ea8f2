/*
 * Tests that decode_response_text turns a raw page body into GBK text, using a charset that a
 * RegexMatcher finds in a meta tag. It also tests that http_fetch returns that decoded text while
 * handing back the raw bytes, and it covers the ansi_to_wide and wide_to_ansi round trip.
 */
#include "web/response_decoding.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/com.h"
#include "web/http_client.h"
#include "web/loopback_servers.h"
#include "web/regex_matcher.h"

namespace quill {
namespace {

using namespace std::string_literals;

std::string meta(const std::string& charset) {
  return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">";
}

TEST(DecodeResponseText, Charsets) {
  const std::string chinese = gbk("中文书名");
  // 1100 bytes push the meta tag past the first 1024 bytes, where it is not looked for, so that
  // body passes through unconverted.
  const std::string padding(1100, ' ');
  struct Case {
    std::string name, body, text;
  };
  // A zero byte cuts a GBK or undeclared body short, but a UTF-8 body is decoded whole and the
  // zero byte drops out. A leading byte-order mark is removed, while one further in comes out as
  // "?".
  const Case cases[] = {
      {"utf-8", meta("utf-8") + "中文书名", meta("utf-8") + chinese},
      {"big5", meta("big5") + "\xA4\xA4\xA4\xE5", meta("big5") + gbk("中文")},
      {"gbk", meta("gbk") + chinese, meta("gbk") + chinese},
      {"gb2312", meta("gb2312") + chinese, meta("gb2312") + chinese},
      {"GBK through the decoder", meta("GBK") + chinese, meta("GBK") + chinese},
      {"no meta tag", chinese, chinese},
      {"declaration past 1024 bytes", padding + meta("utf-8") + "中文", padding + meta("utf-8") + "中文"},
      {"zero byte, taken as GBK", meta("gbk") + "ab\0cd"s, meta("gbk") + "ab"},
      {"zero byte, no meta", "ab\0<meta charset=utf-8>"s, "ab"},
      {"zero byte, decoded whole", meta("utf-8") + "中\0文"s, meta("utf-8") + gbk("中文")},
      {"unknown charset", meta("x-no-such-set") + chinese, meta("x-no-such-set") + chinese},
      {"character GBK lacks", meta("utf-8") + "\xF0\x9F\x98\x80!", meta("utf-8") + "?!"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + meta("utf-8") + "中文书名", meta("utf-8") + chinese},
      {"byte-order mark past the start", meta("utf-8") + "\xEF\xBB\xBF", meta("utf-8") + "?"},
      {"empty body", "", ""},
  };
  // The shared matcher accounts for the single extra COM init, and decoding must not leave any of
  // its own behind.
  const int before = platform::com_init_count();
  RegexMatcher matcher;
  for (const Case& c : cases) {
    EXPECT_EQ(decode_response_text(c.body, matcher), c.text) << c.name;
    EXPECT_EQ(platform::com_init_count(), before + 1) << c.name;
  }
}

TEST(DecodeResponseText, PagesFetchedOverHttp) {
  testing::HttplibServer server;
  server.routes().Get("/utf8", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><head><meta charset=\"utf-8\"></head><body>第一章</body></html>", "text/html");
  });
  server.routes().Get("/gbk", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(gbk("<meta charset=gbk>第二章"), "text/html");
  });
  server.start();
  std::string bytes;
  // The last argument receives the body as sent, while the return value is the GBK text.
  EXPECT_EQ(http_fetch(server.base() + "/utf8", 0, {}, nullptr, nullptr, {}, nullptr, false, {}, {}, {}, {}, {}, 0,
                       nullptr, nullptr, &bytes),
            gbk("<html><head><meta charset=\"utf-8\"></head><body>第一章</body></html>"));
  EXPECT_EQ(bytes, "<html><head><meta charset=\"utf-8\"></head><body>第一章</body></html>");
  EXPECT_EQ(http_fetch(server.base() + "/gbk"), gbk("<meta charset=gbk>第二章"));
}

TEST(WideConversions, AnsiToWideAndBack) {
  // Without the second argument, a terminating zero unit is appended, which gives two UTF-16 units
  // for one character.
  EXPECT_EQ(ansi_to_wide("/"), "\x2F\0\0\0"s);
  EXPECT_EQ(ansi_to_wide("/", true), "\x2F\0"s);
  EXPECT_EQ(ansi_to_wide(""), "");
  EXPECT_EQ(ansi_to_wide("", true), "");
  // Each unit is written low byte first.
  EXPECT_EQ(ansi_to_wide(gbk("中"), true), "\x2D\x4E"s);  // U+4E2D
  EXPECT_EQ(wide_to_ansi(ansi_to_wide(gbk("书名ab"))), gbk("书名ab"));
  EXPECT_EQ(wide_to_ansi("a\0\0\0b\0"s), "a");  // ends at the first zero unit
  EXPECT_EQ(wide_to_ansi("a\0b"s), "a");        // an odd last byte is ignored
  EXPECT_EQ(wide_to_ansi(""), "");
}

}  // namespace
}  // namespace quill
