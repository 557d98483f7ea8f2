/*
 * Runs http_fetch end to end against loopback servers: HttplibServer for routed handlers and
 * RawServer for byte-exact replies and captured requests. Fetch gathers every parameter and output
 * of one call, seeds the outputs with a sentinel so a test can tell which ones the call wrote, and
 * reads the calling thread's COM count just before and after so each test can check the call left
 * it balanced. The reply, answer and header_count helpers build canned responses and count header
 * lines in a captured request head. The tests cover default and caller headers, cookie lines and
 * Set-Cookie collection, redirects, credentials, proxies, TLS refusal, failure status texts, large
 * transfers and per-thread COM counts.
 */
#include "web/http_client.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <thread>

#include "platform/codepage.h"
#include "platform/com.h"
#include "web/loopback_servers.h"

namespace quill {
namespace {

using testing::Captured;
using testing::HttplibServer;
using testing::RawRequest;
using testing::RawServer;

// Written into every output before a call; a test that still reads it afterwards knows http_fetch
// left that output alone, as on a refused connection or an unparsable URL.
constexpr const char* untouched = "untouched";

// One call with every parameter named; outputs start as "untouched" so that
// tests see which ones the call wrote.
struct Fetch {
  std::string url{};
  // The tables below use 0 for GET, 1 for POST, 2 for HEAD and 3 for PUT, and expect an unlisted
  // value such as 7 to go out as GET.
  int method = 0;
  std::string body{};
  // std::nullopt passes a null pointer; an engaged value, even an empty string, passes its
  // address, which turns on cookie replay across redirects and receives the merged cookies
  // afterwards.
  std::optional<std::string> cookies{};
  std::string extra_headers{};
  bool no_redirect = false;
  std::string user_name{};
  std::string password{};
  std::string proxy{};
  std::string proxy_user_name{};
  std::string proxy_password{};
  int timeout_seconds = 0;

  std::string returned_cookies = untouched, returned_headers = untouched, redirect_location = untouched,
              status_text = untouched, body_bytes = untouched;
  std::string result{};
  // Equal before and after means http_fetch undid whatever COM initialisation it did on this
  // thread.
  int com_before = 0, com_after = 0;

  // Returns *this so a test can write fetch.run().result in one expression while still reading the
  // other outputs later.
  Fetch& run() {
    com_before = platform::com_init_count();
    result = http_fetch(url, method, body, cookies ? &*cookies : nullptr, &returned_cookies, extra_headers,
                        &returned_headers, no_redirect, user_name, password, proxy, proxy_user_name, proxy_password,
                        timeout_seconds, &redirect_location, &status_text, &body_bytes);
    com_after = platform::com_init_count();
    return *this;
  }
};

// Headers are concatenated as given, so each one passed in must end in "\r\n"; reply("200 OK", "",
// "ok") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok".
std::string reply(std::string_view status, std::string_view headers, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// The response is captured by value so the handler keeps its own copy after the caller's string is
// gone; every request gets the same bytes whatever it asked for.
RawServer::Reply answer(std::string response) {
  return [response](int socket, const RawRequest&) { RawServer::send_all(socket, response); };
}

// Starting at the first "\r\n" skips the request line; each later line is compared
// case-insensitively against "name:", so a head holding "Cookie: a" and "cookie: b" counts 2 for
// "Cookie". The empty line closing the head never matches.
int header_count(const RawRequest& request, const std::string& name) {
  int count = 0;
  for (std::size_t at = request.head.find("\r\n"); at != std::string::npos; at = request.head.find("\r\n", at + 2)) {
    if (strncasecmp(request.head.c_str() + at + 2, (name + ":").c_str(), name.size() + 1) == 0) ++count;
  }
  return count;
}

// A plain GET sends each default header exactly once, sends no Cookie or Authorization without
// inputs, and reports the status without its protocol prefix.
TEST(HttpFetch, PlainGetSendsDefaultHeadersAndReturnsTheResponse) {
  Captured<httplib::Headers> captured;
  HttplibServer server;
  server.routes().Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
    captured.set(request.headers);
    response.set_content("<html>hello</html>", "text/html");
  });
  server.start();
  Fetch fetch{.url = server.base() + "/page"};
  fetch.run();
  const httplib::Headers seen = captured.get();

  EXPECT_EQ(fetch.result, "<html>hello</html>");
  EXPECT_EQ(fetch.body_bytes, "<html>hello</html>");
  EXPECT_EQ(fetch.status_text, "200 OK");
  EXPECT_TRUE(fetch.returned_headers.starts_with("HTTP/1.1 200 OK\r\n")) << fetch.returned_headers;
  EXPECT_TRUE(fetch.returned_headers.ends_with("\r\n\r\n")) << fetch.returned_headers;
  EXPECT_EQ(fetch.returned_cookies, "");
  // The response carries no Location, so the redirect output is left as it was.
  EXPECT_EQ(fetch.redirect_location, untouched);
  EXPECT_EQ(fetch.com_after, fetch.com_before);

  const std::pair<const char*, const char*> expected[] = {
      {"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
      {"Accept", "text/html, application/xhtml+xml, */*"},
      {"Accept-Encoding", "gbk, GB2312"},
      {"Accept-Language", "zh-cn"},
      {"Content-Type", "application/x-www-form-urlencoded"},
      {"Cache-Control", "no-cache"},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(seen.count(name), 1u) << name;
    auto it = seen.find(name);
    EXPECT_EQ(it == seen.end() ? "" : it->second, value) << name;
  }
  EXPECT_EQ(seen.count("Cookie"), 0u);
  EXPECT_EQ(seen.count("Authorization"), 0u);
}

// A caller line may take the place of a default one; in every case the server must see exactly one
// line of the checked name, holding the table's value.
TEST(HttpFetch, CallerHeadersAgainstDefaultNeedles) {
  struct Case {
    const char* extra;
    const char* name;
    const char* value;  // the one line of that name the server receives
  };
  const Case cases[] = {
      {"user-agent: X", "User-Agent", "X"},  // folded needle: no default line
      {"ACCEPT: a/b\r\nX-One: 1", "Accept", "a/b"},
      {"ACCEPT: a/b\r\nX-One: 1", "X-One", "1"},
      {"Content-Type: text/plain", "Content-Type", "text/plain"},
      // Exact needle: the default line is added after the caller's and wins.
      {"content-type: text/plain", "Content-Type", "application/x-www-form-urlencoded"},
      {"Cache-Control: max-age=0", "Cache-Control", "max-age=0"},
  };
  RawServer server(answer(reply("200 OK", "", "ok")));
  for (const Case& c : cases) {
    Fetch fetch{.url = server.base() + "/", .extra_headers = c.extra};
    EXPECT_EQ(fetch.run().result, "ok") << c.extra;
    const RawRequest request = server.requests().back();
    EXPECT_EQ(header_count(request, c.name), 1) << c.extra << "\n" << request.head;
    EXPECT_EQ(request.header(c.name), c.value) << c.extra;
  }
  // A caller header line without a colon makes the call fail with status 710 and an empty result,
  // and COM must still be balanced on that early exit.
  Fetch broken{.url = server.base() + "/", .extra_headers = "no colon here"};
  EXPECT_EQ(broken.run().result, "");
  EXPECT_EQ(broken.status_text, gbk("710 设置协议头失败!"));
  EXPECT_EQ(broken.com_after, broken.com_before);
}

// A Cookie line among the caller's headers, in any letter case, replaces the one built from the
// variable; an empty or absent variable sends no Cookie line.
TEST(HttpFetch, CookieLine) {
  struct Case {
    const char* name;
    std::optional<std::string> cookies;
    const char* extra;
    const char* sent;  // nullptr: no Cookie line
  };
  const Case cases[] = {
      {"cookies alone", "a=1", "", "a=1"},
      {"caller's Cookie line wins", "a=1", "Cookie: b=2", "b=2"},
      {"lower-case caller line", "a=1", "cookie: b=2", "b=2"},
      {"empty variable", std::string(), "", nullptr},
      {"no variable", std::nullopt, "", nullptr},
  };
  RawServer server(answer(reply("200 OK", "", "ok")));
  for (const Case& c : cases) {
    Fetch fetch{.url = server.base() + "/", .cookies = c.cookies, .extra_headers = c.extra};
    fetch.run();
    const RawRequest request = server.requests().back();
    EXPECT_EQ(header_count(request, "Cookie"), c.sent ? 1 : 0) << c.name;
    if (c.sent) {
      EXPECT_EQ(request.header("Cookie"), c.sent) << c.name;
    }
  }
}

// The Cookie line closes the header block, after the default lines.
TEST(HttpFetch, CookieLineFollowsTheDefaultLines) {
  RawServer server(answer(reply("200 OK", "", "ok")));
  Fetch fetch{.url = server.base() + "/", .cookies = "a=1", .extra_headers = "X-Mine: 1"};
  EXPECT_EQ(fetch.run().result, "ok");
  const std::string head = server.requests().back().head;
  // Matching the leading "\r\n" ensures a whole header line is found and not text inside another
  // value.
  const std::size_t cookie = head.find("\r\nCookie: a=1\r\n");
  ASSERT_NE(cookie, std::string::npos) << head;
  for (const char* earlier : {"Host:", "X-Mine:", "User-Agent:", "Accept:", "Accept-Encoding:", "Accept-Language:",
                              "Content-Type:", "Cache-Control:"}) {
    const std::size_t at = head.find(std::string("\r\n") + earlier);
    // A missing earlier line makes find return npos, the largest size_t, so EXPECT_LT fails for it
    // as well as for a line placed after Cookie.
    EXPECT_LT(at, cookie) << earlier << "\n" << head;
  }
}

// A line starting "HTTP/" inside a header block is one more header line.
TEST(HttpFetch, HttpLineInsideTheHeadersKeepsTheLinesBeforeIt) {
  // The header named "HTTP/1.1-Note" must not be read as a new status line that would drop
  // Set-Cookie before it or X-After after it.
  RawServer server(answer(reply("200 OK", "Set-Cookie: a=1\r\nHTTP/1.1-Note: from a proxy\r\nX-After: 2\r\n", "ok")));
  Fetch fetch{.url = server.base() + "/"};
  EXPECT_EQ(fetch.run().result, "ok");
  EXPECT_EQ(fetch.status_text, "200 OK");
  EXPECT_EQ(fetch.returned_cookies, "a=1");
  EXPECT_TRUE(
      fetch.returned_headers.starts_with("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nHTTP/1.1-Note: from a proxy\r\n"))
      << fetch.returned_headers;
  EXPECT_NE(fetch.returned_headers.find("X-After: 2\r\n"), std::string::npos);
}

TEST(HttpFetch, SetCookieLines) {
  // The two Set-Cookie names differ in case; both are collected, only the name=value part before
  // ';' is kept, and the pairs are joined with "; ".
  RawServer server(answer(reply("200 OK", "set-cookie: sid=abc; path=/\r\nSet-Cookie: t=1\r\n", "ok")));
  Fetch plain{.url = server.base() + "/"};
  plain.run();
  EXPECT_EQ(plain.returned_cookies, "sid=abc; t=1");
  EXPECT_NE(plain.returned_headers.find("Set-Cookie: sid=abc; path=/\r\n"), std::string::npos);
  EXPECT_NE(plain.returned_headers.find("Set-Cookie: t=1\r\n"), std::string::npos);
  // The returned header block shows the lower-case name rewritten as "Set-Cookie".
  EXPECT_EQ(plain.returned_headers.find("set-cookie"), std::string::npos);

  // A supplied variable receives the merge, which strips the spaces of
  // returned_cookies as a side effect.
  Fetch merged{.url = server.base() + "/", .cookies = "t=0; x=5"};
  merged.run();
  // The response's t=1 replaces the variable's t=0, sid=abc is added, and x=5 is kept.
  EXPECT_EQ(merged.cookies, "sid=abc; t=1; x=5");
  EXPECT_EQ(merged.returned_cookies, "sid=abc;t=1");

  // A response without Set-Cookie clears an earlier returned_cookies value to empty and leaves the
  // cookie variable as it was.
  RawServer bare(answer(reply("200 OK", "", "ok")));
  Fetch none{.url = bare.base() + "/", .cookies = "k=v"};
  none.returned_cookies = "old=1";
  none.run();
  EXPECT_EQ(none.returned_cookies, "");
  EXPECT_EQ(none.cookies, "k=v");
}

// /from answers 302 to /to with a cookie r=1, and /to records the Cookie header it received and
// how many there were.
class Redirects : public ::testing::Test {
 protected:
  void SetUp() override {
    server.routes().Get("/from", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/to");
      response.set_header("Set-Cookie", "r=1; path=/");
      response.set_content("moved", "text/plain");
    });
    server.routes().Get("/to", [this](const httplib::Request& request, httplib::Response& response) {
      at_target.set({request.get_header_value("Cookie"), request.get_header_value_count("Cookie")});
      response.set_content("arrived", "text/plain");
    });
    server.start();
  }
  // The Cookie header the target saw, and how many there were.
  Captured<std::pair<std::string, std::size_t>> at_target{{"never asked", 0}};
  // The seed value "never asked" lets a test tell a /to that was never requested from one that
  // received an empty Cookie header.
  HttplibServer server;
  std::string cookie_at_target() const { return at_target.get().first; }
  std::size_t cookie_count_at_target() const { return at_target.get().second; }
};

// With no_redirect the 302 comes back whole, with its Location, body and cookie, and /to is never
// requested.
TEST_F(Redirects, NoRedirectReturnsThe302) {
  Fetch fetch{.url = server.base() + "/from", .no_redirect = true};
  fetch.run();
  EXPECT_EQ(fetch.status_text, "302 Found");
  EXPECT_EQ(fetch.redirect_location, "/to");
  EXPECT_EQ(fetch.result, "moved");
  EXPECT_EQ(fetch.returned_cookies, "r=1");
  EXPECT_EQ(cookie_at_target(), "never asked");
}

TEST_F(Redirects, FollowedWithoutCookieEngineUnlessAVariableIsSupplied) {
  Fetch plain{.url = server.base() + "/from"};
  plain.run();
  EXPECT_EQ(plain.result, "arrived");
  EXPECT_EQ(plain.status_text, "200 OK");
  EXPECT_EQ(plain.redirect_location, untouched);  // the final response has no Location
  // Without a cookie variable the redirect is still followed but the r=1 set by /from is not sent
  // on to /to.
  EXPECT_EQ(cookie_at_target(), "");

  Fetch with_cookies{.url = server.base() + "/from", .cookies = std::string()};
  with_cookies.run();
  EXPECT_EQ(with_cookies.result, "arrived");
  EXPECT_EQ(cookie_at_target(), "r=1");

  // The caller's cookies and the redirect's share one Cookie line.
  Fetch both{.url = server.base() + "/from", .cookies = "a=1"};
  both.run();
  EXPECT_EQ(both.result, "arrived");
  EXPECT_EQ(cookie_count_at_target(), 1u);
  // The redirect's cookie comes first, then the caller's, on a single line.
  EXPECT_EQ(cookie_at_target(), "r=1; a=1");
  EXPECT_EQ(both.cookies, "a=1");  // the final response set none
}

// A HEAD with a body ends its transfer after the headers; its redirect is
// still followed.
TEST_F(Redirects, HeadWithABodyIsFollowed) {
  // Method 2 is HEAD; the body is sent but the final result is empty, since a HEAD response
  // carries no body.
  Fetch fetch{.url = server.base() + "/from", .method = 2, .body = "k=v"};
  fetch.run();
  EXPECT_EQ(fetch.status_text, "200 OK");
  EXPECT_EQ(fetch.result, "");
  EXPECT_EQ(cookie_at_target(), "");
}

// A redirect to another host must not carry the Authorization header, and a POST answered by 302
// reaches the new host as a bodyless GET.
TEST(HttpFetch, RedirectToAnotherHostKeepsCredentialsAndPostBodyBehind) {
  Captured<httplib::Request> landed;
  Captured<std::string> authorization_at_first;
  HttplibServer other;
  other.routes().Get("/landing", [&](const httplib::Request& request, httplib::Response& response) {
    landed.set(request);
    response.set_content("landed", "text/plain");
  });
  other.start();
  HttplibServer first;
  // One handler serves both GET and POST so each verb is redirected the same way.
  auto moved = [&](const httplib::Request& request, httplib::Response& response) {
    authorization_at_first.set(request.get_header_value("Authorization"));
    response.status = 302;
    response.set_header("Location", other.base() + "/landing");
  };
  first.routes().Get("/start", moved);
  first.routes().Post("/start", moved);
  first.start();

  Fetch get{.url = first.base() + "/start", .user_name = "alice", .password = "secret"};
  EXPECT_EQ(get.run().result, "landed");
  // The Basic value built from the user name and password arrives at the first host only.
  EXPECT_EQ(authorization_at_first.get(), "Basic YWxpY2U6c2VjcmV0");
  EXPECT_FALSE(landed.get().has_header("Authorization"));

  // A POST answered by 302 goes on as a GET without its body.
  Fetch post{.url = first.base() + "/start", .method = 1, .body = "k=v"};
  EXPECT_EQ(post.run().result, "landed");
  const httplib::Request at_other = landed.get();
  EXPECT_EQ(at_other.method, "GET");
  EXPECT_EQ(at_other.body, "");
}

TEST(HttpFetch, BasicCredentials) {
  Captured<std::string> authorization;
  HttplibServer server;
  server.routes().Get("/", [&](const httplib::Request& request, httplib::Response& response) {
    authorization.set(request.get_header_value("Authorization"));
    response.set_content("ok", "text/plain");
  });
  server.start();
  Fetch both{.url = server.base() + "/", .user_name = "alice", .password = "secret"};
  EXPECT_EQ(both.run().result, "ok");
  EXPECT_EQ(authorization.get(), "Basic YWxpY2U6c2VjcmV0");
  // A user name without a password sends no Authorization header at all.
  Fetch half{.url = server.base() + "/", .user_name = "alice"};
  EXPECT_EQ(half.run().result, "ok");
  EXPECT_EQ(authorization.get(), "");
}

// Over a proxy, plain HTTP goes as an absolute-form request line with Proxy-Authorization; HTTPS
// first sends CONNECT host:443 with the same credentials, and the proxy's 403 ends the call with
// status 711. The .invalid host is never looked up because the proxy answers for it.
TEST(HttpFetch, ProxyServesHttpAndTunnelsHttps) {
  RawServer proxy([](int socket, const RawRequest& request) {
    if (request.request_line().starts_with("CONNECT")) {
      RawServer::send_all(socket, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    } else {
      RawServer::send_all(socket, reply("200 OK", "", "from proxy"));
    }
  });
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  Fetch http{
      .url = "http://books.invalid/list?page=2", .proxy = address, .proxy_user_name = "pu", .proxy_password = "pp"};
  EXPECT_EQ(http.run().result, "from proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].request_line(), "GET http://books.invalid/list?page=2 HTTP/1.1");
  EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "Basic cHU6cHA=");

  Fetch https{.url = "https://books.invalid/", .proxy = address, .proxy_user_name = "pu", .proxy_password = "pp"};
  EXPECT_EQ(https.run().result, "");
  EXPECT_EQ(https.status_text, gbk("711 发送请求失败!"));
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1].request_line(), "CONNECT books.invalid:443 HTTP/1.1");
  EXPECT_EQ(proxy.requests()[1].header("Proxy-Authorization"), "Basic cHU6cHA=");
}

TEST(HttpFetch, HttpProxyDoesNotServeAnHttpsRedirect) {
  // Accepts the TLS hello and never answers, so the two-second timeout ends the call with 711; one
  // connection recorded here shows the redirect bypassed the proxy.
  RawServer tls_target([](int, const RawRequest&) {});  // records the hello, answers nothing
  const std::string target = "https://127.0.0.1:" + std::to_string(tls_target.port()) + "/";
  RawServer proxy(answer(reply("302 Found", "Location: " + target + "\r\n", "")));
  Fetch fetch{
      .url = "http://books.invalid/", .proxy = "127.0.0.1:" + std::to_string(proxy.port()), .timeout_seconds = 2};
  EXPECT_EQ(fetch.run().result, "");
  EXPECT_EQ(fetch.status_text, gbk("711 发送请求失败!"));
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(tls_target.connections(), 1);  // reached directly
}

// A certificate for 127.0.0.1 that signs itself, which no trust store holds.
struct SelfSignedIdentity {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();

  SelfSignedIdentity() {
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
  }
  ~SelfSignedIdentity() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
  SelfSignedIdentity(const SelfSignedIdentity&) = delete;
  SelfSignedIdentity& operator=(const SelfSignedIdentity&) = delete;
};

TEST(HttpFetch, HttpsRefusesAnUntrustedCertificate) {
  // EVP_EC_gen returns null on failure, which would make everything after it meaningless.
  SelfSignedIdentity identity;
  ASSERT_NE(identity.key, nullptr);
  httplib::SSLServer server(identity.certificate, identity.key);
  ASSERT_TRUE(server.is_valid());
  std::atomic<bool> reached{false};
  server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
    reached = true;
    response.set_content("secret page", "text/plain");
  });
  // Binding before starting the thread makes the port known and listening before the fetch runs.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  Fetch fetch{.url = "https://127.0.0.1:" + std::to_string(port) + "/"};
  fetch.run();
  // stop() ends listen_after_bind so the join does not wait forever.
  server.stop();
  thread.join();
  EXPECT_EQ(fetch.result, "");
  EXPECT_EQ(fetch.status_text, gbk("711 发送请求失败!"));
  // The handler must never run: the client has to reject the handshake before sending any request.
  EXPECT_FALSE(reached);
}

// Each failure leaves the result empty, every output untouched, the cookie variable unchanged and
// COM balanced; status 711 means the connection or TLS failed, 712 that no valid response arrived,
// and 701 that the URL could not be parsed.
TEST(HttpFetch, FailuresBeforeTheResponse) {
  RawServer garbage(answer("hello there\r\n"));
  RawServer hang_up([](int, const RawRequest&) {});
  Captured<int> loop_requests;
  HttplibServer plain;
  plain.routes().Get("/loop", [&](const httplib::Request&, httplib::Response& response) {
    loop_requests.update([](int& count) { ++count; });
    response.set_redirect("/loop");
  });
  plain.routes().Get("/ftp", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("ftp://127.0.0.1/file");
  });
  plain.start();
  // The stalled server keeps the connection open until it stops.
  RawServer* stall_ptr = nullptr;
  RawServer staller([&](int, const RawRequest&) {
    if (stall_ptr) stall_ptr->stall(10);
  });
  stall_ptr = &staller;

  struct Case {
    std::string name, url;
    const char* message;
    int timeout;
  };
  const std::string port = std::to_string(testing::closed_port());
  const Case cases[] = {
      {"refused port", "http://127.0.0.1:" + port + "/", "711 发送请求失败!", 0},
      {"TLS to a plain server", "https" + plain.base().substr(4) + "/", "711 发送请求失败!", 0},
      {"stalled before headers", staller.base() + "/", "712 服务器未响应!", 1},
      {"not HTTP", garbage.base() + "/", "712 服务器未响应!", 0},
      {"closed without answer", hang_up.base() + "/", "712 服务器未响应!", 0},
      {"endless redirects", plain.base() + "/loop", "712 服务器未响应!", 0},
      {"redirect to another scheme", plain.base() + "/ftp", "712 服务器未响应!", 0},
      {"bare path", "/index.html", "701 解析URL地址失败!", 0},
      {"no scheme", "127.0.0.1/index.html", "701 解析URL地址失败!", 0},
      {"other scheme", "ftp://127.0.0.1/", "701 解析URL地址失败!", 0},
      {"no host", "http:///x", "701 解析URL地址失败!", 0},
      {"nothing after scheme", "http://", "701 解析URL地址失败!", 0},
      {"empty", "", "701 解析URL地址失败!", 0},
      {"bad port", "http://127.0.0.1:99999/", "701 解析URL地址失败!", 0},
  };
  for (const Case& c : cases) {
    // A one-second timeout on the stalled case keeps it from waiting the full ten-second stall.
    Fetch fetch{.url = c.url, .cookies = "a=1", .timeout_seconds = c.timeout};
    fetch.run();
    EXPECT_EQ(fetch.result, "") << c.name;
    EXPECT_EQ(fetch.status_text, gbk(c.message)) << c.name;
    EXPECT_EQ(fetch.returned_headers, untouched) << c.name;
    EXPECT_EQ(fetch.returned_cookies, untouched) << c.name;
    EXPECT_EQ(fetch.body_bytes, untouched) << c.name;
    EXPECT_EQ(fetch.cookies, "a=1") << c.name;
    EXPECT_EQ(fetch.com_after, fetch.com_before) << c.name;
  }
  EXPECT_EQ(loop_requests.get(), 11);  // the first request and ten redirects
}

// A body cut off after 5000 of its announced 10000 bytes, by a close or by a stall past the
// timeout, still comes back with the status and headers.
TEST(HttpFetch, BodyBrokenHalfWayIsReturnedWithTheStatus) {
  const std::string half(5000, 'x');
  RawServer closes(answer("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + half));
  RawServer* stall_ptr = nullptr;
  RawServer stalls([&](int socket, const RawRequest&) {
    RawServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + half);
    if (stall_ptr) stall_ptr->stall(10);
  });
  stall_ptr = &stalls;
  for (RawServer* server : {&closes, &stalls}) {
    Fetch fetch{.url = server->base() + "/", .timeout_seconds = 1};
    fetch.run();
    EXPECT_EQ(fetch.result, half);
    EXPECT_EQ(fetch.body_bytes, half);
    EXPECT_EQ(fetch.status_text, "200 OK");
    EXPECT_TRUE(fetch.returned_headers.starts_with("HTTP/1.1 200 OK\r\n"));
  }
}

TEST(HttpFetch, RequestTargetAndMethod) {
  RawServer server(answer(reply("200 OK", "", "ok")));
  struct Case {
    std::string url_tail;
    int method;
    std::string body;
    std::string request_line;
  };
  const Case cases[] = {
      {"?x=1", 0, "", "GET / HTTP/1.1"},  // no path: "/" and the query dropped
      {"/p?x=1", 0, "", "GET /p?x=1 HTTP/1.1"},
      {"/p#part", 0, "", "GET /p HTTP/1.1"},
      {"/m", 1, "k=v", "POST /m HTTP/1.1"},
      {"/m", 2, "", "HEAD /m HTTP/1.1"},
      {"/m", 3, "k=v", "PUT /m HTTP/1.1"},
      {"/m", 7, "", "GET /m HTTP/1.1"},
      {"/m", 0, "k=v", "GET /m HTTP/1.1"},  // a body goes with any verb
      {"/m", 2, "k=v", "HEAD /m HTTP/1.1"},
      // Spaces and tabs are sent escaped; the fragment stays behind.
      {"/a b?q=c d#e f", 0, "", "GET /a%20b?q=c%20d HTTP/1.1"},
      {"/a\tb?q=\t", 0, "", "GET /a%09b?q=%09 HTTP/1.1"},
  };
  for (const Case& c : cases) {
    // The server answers every request the same way, so the last captured request is the one this
    // case sent.
    Fetch fetch{.url = server.base() + c.url_tail, .method = c.method, .body = c.body};
    fetch.run();
    EXPECT_EQ(fetch.status_text, "200 OK") << c.request_line;
    const RawRequest request = server.requests().back();
    EXPECT_EQ(request.request_line(), c.request_line);
    EXPECT_EQ(request.body, c.body) << c.request_line;
    // No Expect header is sent even when a body goes with the request.
    EXPECT_EQ(header_count(request, "Expect"), 0) << c.request_line;
  }
}

// 4xx and 5xx answers are not failures: their bodies come back as the result, with the server's
// status text.
TEST(HttpFetch, ErrorStatusesComeBackAsBodies) {
  HttplibServer server;
  server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such page", "text/html");
  });
  server.routes().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("server trouble", "text/html");
  });
  server.start();
  Fetch missing{.url = server.base() + "/missing"};
  EXPECT_EQ(missing.run().result, "no such page");
  EXPECT_EQ(missing.status_text, "404 Not Found");
  Fetch broken{.url = server.base() + "/broken"};
  EXPECT_EQ(broken.run().result, "server trouble");
  EXPECT_EQ(broken.status_text, "500 Internal Server Error");
}

TEST(HttpFetch, LargeHeaderBlocks) {
  // Each filler line holds about 1000 bytes, so 200 lines make about 200 KB and 1024 lines about 1
  // MiB; Location comes last to show the end of a large block is still parsed.
  auto filler = [](int lines) {
    std::string headers;
    for (int i = 0; i < lines; ++i) headers += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n";
    return headers + "Location: /elsewhere\r\n";
  };
  // 200 KiB of headers are read whole; a 1 MiB block is refused like a
  // response that never came.
  RawServer large(answer(reply("200 OK", filler(200), "body after headers")));
  Fetch fetch{.url = large.base() + "/"};
  fetch.run();
  EXPECT_EQ(fetch.result, "body after headers");
  EXPECT_EQ(fetch.status_text, "200 OK");
  EXPECT_GT(fetch.returned_headers.size(), 200u * 1000u);
  EXPECT_EQ(fetch.redirect_location, "/elsewhere");

  RawServer huge(answer(reply("200 OK", filler(1024), "body after headers")));
  Fetch refused{.url = huge.base() + "/"};
  refused.run();
  EXPECT_EQ(refused.result, "");
  EXPECT_EQ(refused.status_text, gbk("712 服务器未响应!"));
  EXPECT_EQ(refused.returned_headers, untouched);
  // A refused header block leaves every output untouched, the same as a response that never
  // arrived.
  EXPECT_EQ(refused.redirect_location, untouched);
}

TEST(HttpFetch, LargeBody) {
  // 20u << 20 is 20971520 bytes; EXPECT_TRUE over == keeps a failure from printing 20 MiB strings.
  const std::string page(20u << 20, 'q');
  HttplibServer server;
  server.routes().Get("/big", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(page, "application/octet-stream");
  });
  server.start();
  Fetch fetch{.url = server.base() + "/big"};
  fetch.run();
  EXPECT_EQ(fetch.result.size(), page.size());
  EXPECT_TRUE(fetch.result == page);
  EXPECT_TRUE(fetch.body_bytes == page);
  // Without a body_bytes variable the text is the received buffer itself.
  EXPECT_TRUE(http_fetch(server.base() + "/big") == page);
}

// Each thread initialises COM once itself, so a balanced call finds a count of 1 before and after;
// the thread then undoes its own initialisation, and all four threads must report success.
TEST(HttpFetch, ThreadsBalanceTheirOwnComCounts) {
  HttplibServer server;
  server.routes().Get(
      "/", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  server.start();
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      platform::CoInitialize();  // a thread that already holds one
      Fetch fetch{.url = server.base() + "/"};
      fetch.run();
      if (fetch.result == "ok" && fetch.com_before == 1 && fetch.com_after == 1) ++good;
      platform::CoUninitialize();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, 4);
}

}  // namespace
}  // namespace quill
