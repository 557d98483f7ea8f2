#include "web/request_target.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

struct Split {
  bool ok = false;
  RequestTarget target;
};

Split split(const std::string& url) {
  Split s;
  s.ok = split_url(url, s.target);
  return s;
}

TEST(RequestTarget, SplitsAsGiven) {
  const Split s = split("http://127.0.0.1:18080/class_12_3.html");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.target.url, "http://127.0.0.1:18080/class_12_3.html");
  EXPECT_EQ(s.target.origin, "127.0.0.1:18080");
  EXPECT_FALSE(s.target.secure);
  EXPECT_EQ(split("https://example.com/").target.origin, "example.com:443");
  EXPECT_TRUE(split("HTTPS://example.com/").target.secure);
  for (const char* bad : {"ftp://example.com/", "http:///p", "example.com/p", "http://"}) {
    EXPECT_FALSE(split(bad).ok) << bad;
  }
}

// A URL whose text up to the path was split before reuses that split: it
// must come out as libcurl's parser makes it when it has not.
TEST(RequestTarget, ReusedHeadsSplitAsLibcurlDoes) {
  const char* heads[] = {
      "http://127.0.0.1:18080",          "HTTP://Example.COM", "http://example.com:80", "https://example.com:443",
      "http://user:pw@example.com:8080", "http://[::1]:8080",  "http://127.1",          "https://a.example.com.",
  };
  const char* rests[] = {
      "/class_12_3.html",
      "/a/../b?x=1&y=2",
      "/p?q",
      "/~user/file-name_1.rar",
      "/",
      "/a/./b",
      // not reused: split by libcurl every time
      "/p#frag",
      "/a b",
      "/%41",
      "/p?",
      "/p?a?b",
      "?x=1",
      "",
  };
  for (const char* head : heads) {
    for (const char* rest : rests) {
      const std::string url = std::string(head) + rest;
      split("http://unrelated.invalid/x");  // the head is not the kept one
      const Split by_libcurl = split(url);
      split(std::string(head) + "/other");  // now it is
      const Split reused = split(url);
      EXPECT_EQ(reused.ok, by_libcurl.ok) << url;
      EXPECT_EQ(reused.target.url, by_libcurl.target.url) << url;
      EXPECT_EQ(reused.target.origin, by_libcurl.target.origin) << url;
      EXPECT_EQ(reused.target.secure, by_libcurl.target.secure) << url;
    }
  }
}

}  // namespace
}  // namespace quill
