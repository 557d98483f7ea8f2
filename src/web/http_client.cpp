#include "web/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/toolkit.h"
#include "text/text_extraction.h"
#include "text/text_rules.h"
#include "web/cookie_merging.h"
#include "web/libcurl.h"
#include "web/regex_matcher.h"
#include "web/request_headers.h"
#include "web/request_target.h"
#include "web/response_decoding.h"

namespace quill {
namespace {

enum class FetchError {
  no_http_service,
  bad_url,
  session,
  connection,
  request,
  timeouts,
  credentials,
  cookie_option,
  redirect_option,
  headers,
  sending,
  no_response,
  reading,
};

std::string message(FetchError error) {
  switch (error) {
    case FetchError::no_http_service:
      return gbk("700 当前系统不支持WinHttp服务!");
    case FetchError::bad_url:
      return gbk("701 解析URL地址失败!");
    case FetchError::session:
      return gbk("702 创建WinHttp会话失败!");
    case FetchError::connection:
      return gbk("703 创建WinHttp连接失败!");
    case FetchError::request:
      return gbk("704 创建WinHttp请求失败!");
    case FetchError::timeouts:
      return gbk("705 设置超时时间失败!");
    case FetchError::credentials:
      return gbk("707 设置代理凭证失败!");
    case FetchError::cookie_option:
      return gbk("708 禁止自动设置Cookies失败!");
    case FetchError::redirect_option:
      return gbk("709 重定向设置失败!");
    case FetchError::headers:
      return gbk("710 设置协议头失败!");
    case FetchError::sending:
      return gbk("711 发送请求失败!");
    case FetchError::no_response:
      return gbk("712 服务器未响应!");
    case FetchError::reading:
      return gbk("713 读取数据失败!");
  }
  return {};
}

template <typename T>
bool set(CURL* easy, CURLoption option, T value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// The first bytes of `text` are `prefix`, ASCII letters folded: what
// `locate` with folding finds at position 1 of a piece as long as the prefix.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [&](char a, char b) { return fold(a) == fold(b); });
}

// What one transfer brought back. The header block is that of the latest
// response (a 1xx block is replaced by the one after it), its lines ended by
// "\r\n" whatever the server used.
struct Exchange {
  using Clock = std::chrono::steady_clock;

  CURL* easy = nullptr;
  std::string headers;
  long status = 0;
  bool headers_complete = false;
  bool connected = false;
  bool reserved = false;
  // A HEAD that carries a body is a custom request to libcurl, which would
  // wait for a response body: the transfer is ended once the headers are in.
  bool ends_after_headers = false;
  bool ended_after_headers = false;
  std::string body;
  // Sending and receiving fail when nothing moves for `idle_limit`.
  Clock::duration idle_limit{};
  Clock::time_point last_activity;
  curl_off_t last_sent = 0;

  void start_hop() {
    headers.clear();
    status = 0;
    headers_complete = false;
    connected = false;
    reserved = false;
    ended_after_headers = false;
    body.clear();
    last_activity = Clock::now();
    last_sent = 0;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  // A status line only opens a block: the first line of a hop, or the one
  // after an interim (1xx) block's empty line.
  if (line.starts_with("HTTP/") && (exchange.headers.empty() || exchange.headers.ends_with("\r\n\r\n"))) {
    const std::size_t space = line.find(' ');
    const long status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    exchange.start_hop();
    exchange.connected = true;
    exchange.status = status;
  } else if (exchange.headers_complete) {
    return length;  // trailers after a chunked body
  }
  exchange.last_activity = Exchange::Clock::now();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  exchange.headers.append(line);
  exchange.headers += "\r\n";
  if (line.empty() && (exchange.status < 100 || exchange.status >= 200)) {
    exchange.headers_complete = true;
    if (exchange.ends_after_headers) {
      exchange.ended_after_headers = true;
      return 0;  // libcurl stops with CURLE_WRITE_ERROR
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (!exchange.reserved) {
    // One allocation for the announced size, within reason.
    curl_off_t length = -1;
    curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    constexpr curl_off_t kReserveLimit = curl_off_t{256} << 20;
    if (length > 0) exchange.body.reserve(static_cast<std::size_t>(std::min(length, kReserveLimit)));
    exchange.reserved = true;
  }
  exchange.body.append(data, size * count);
  exchange.last_activity = Exchange::Clock::now();
  return size * count;
}

// Called often during a transfer and about once a second while it idles.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto& exchange = *static_cast<Exchange*>(user);
  const auto now = Exchange::Clock::now();
  if (sent != exchange.last_sent) {
    exchange.last_sent = sent;
    exchange.last_activity = now;
  }
  return now - exchange.last_activity > exchange.idle_limit ? 1 : 0;
}

int on_connected(void* user, char*, char*, int, int) {
  static_cast<Exchange*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

const char* verb_of(int method) {
  switch (method) {
    case 1:
      return "POST";
    case 2:
      return "HEAD";
    case 3:
      return "PUT";
    default:
      return "GET";
  }
}

// The verb and body of one request on the handle, undoing those of the last.
bool set_method(CURL* easy, std::string_view verb, const std::string& body) {
  const bool head = verb == "HEAD";
  if (verb == "GET" && body.empty()) {
    return set(easy, CURLOPT_HTTPGET, 1L) && set(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  }
  if (head && body.empty()) {
    return set(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr)) && set(easy, CURLOPT_NOBODY, 1L);
  }
  // A body goes with any verb, HEAD included, exactly as given: libcurl sends
  // none under CURLOPT_NOBODY, so such a HEAD is a custom request (see
  // Exchange::ends_after_headers).
  return set(easy, CURLOPT_NOBODY, 0L) &&
         set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) &&
         set(easy, CURLOPT_POSTFIELDS, body.data()) &&
         set(easy, CURLOPT_CUSTOMREQUEST, verb == "POST" ? nullptr : std::string(verb).c_str());
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr int kMostRedirects = 10;
// The time-out of a call that names none.
constexpr long kDefaultTimeoutMs = 30000;

bool is_http_url(std::string_view url) { return starts_with_folded(url, "http://") || is_secure_url(url); }

// Where a redirect response sends the request next, absolute; empty when it
// names no place. libcurl works it out for a transfer that ran to its end;
// for one ended after its headers, the Location line is resolved here.
std::string redirect_target(CURL* easy, const std::string& hop_url, const std::string& headers) {
  char* next = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) return next;
  std::string location;
  for (const std::string& line : split_on(headers, "\r\n")) {
    if (starts_with_folded(line, "Location:")) {
      location = strip_spaces(std::string_view(line).substr(9));
      break;
    }
  }
  if (location.empty()) return {};
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  char* resolved = nullptr;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, hop_url.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
    return {};
  }
  std::string absolute = resolved;
  curl_free(resolved);
  return absolute;
}

// The request's header lines as libcurl takes them, the Cookie line where
// the block puts it, and that line's value. False when the block holds a line
// without a name.
bool request_lines(const std::string& extra_headers, const std::string& cookies, std::vector<std::string>& lines,
                   std::string& cookie_line) {
  if (!header_lines(build_header_block(extra_headers, cookies), lines)) return false;
  const bool has_expect =
      std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return starts_with_folded(l, "Expect:"); });
  if (!has_expect) lines.push_back("Expect:");  // no "100-continue" round trip
  cookie_line.clear();
  for (const std::string& line : lines) {
    if (starts_with_folded(line, "Cookie:")) cookie_line = strip_spaces(std::string_view(line).substr(7));
  }
  return true;
}

CurlHeaderList header_list_of(const std::vector<std::string>& lines, bool with_cookie) {
  CurlHeaderList list;
  for (const std::string& line : lines) {
    if (!with_cookie && starts_with_folded(line, "Cookie:")) continue;
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (!longer) return nullptr;
    list.release();
    list.reset(longer);
  }
  return list;
}

// The header list of a request with neither extra headers nor cookies, the
// one nearly every call makes, built once: libcurl only reads a header list,
// so every call and thread may hand it the same one. Null when it could not
// be built.
curl_slist* default_header_list() {
  static const CurlHeaderList list = [] {
    std::vector<std::string> lines;
    std::string no_cookie;
    request_lines({}, {}, lines, no_cookie);
    return header_list_of(lines, true);
  }();
  return list.get();
}

// The parameters of one call, as the steps read them.
struct FetchCall {
  const std::string& body;
  std::string* cookies;
  const std::string& extra_headers;
  bool no_redirect;
  const std::string& user_name;
  const std::string& password;
  const std::string& proxy;
  const std::string& proxy_user_name;
  const std::string& proxy_password;
  int timeout_seconds;
  const char* verb;

  bool server_credentials() const { return !user_name.empty() && !password.empty(); }
};

// A step's failure; empty when the step went through.
using Failure = std::optional<FetchError>;

// Steps 5 to 13: the handle's options, each group failing with its own message.
Failure set_up_handle(CURL* easy, Exchange& exchange, const FetchCall& call) {
  // 5. The session. Never the environment's proxy variables: no proxy means none.
  if (!set(easy, CURLOPT_NOSIGNAL, 1L) || !set(easy, CURLOPT_NOPROXY, "") ||
      !set(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)) ||
      !set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) {
    return FetchError::session;
  }
  // 6. The connection: HTTP/1.1 over http and https only.
  if (!set(easy, CURLOPT_PROTOCOLS_STR, "http,https") || !set(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1)) {
    return FetchError::connection;
  }
  // 7, 8. The request: its verb and body, and the callbacks that record it.
  if (!set(easy, CURLOPT_HEADERFUNCTION, on_header) || !set(easy, CURLOPT_HEADERDATA, &exchange) ||
      !set(easy, CURLOPT_WRITEFUNCTION, on_body) || !set(easy, CURLOPT_WRITEDATA, &exchange) ||
      !set(easy, CURLOPT_PREREQFUNCTION, on_connected) || !set(easy, CURLOPT_PREREQDATA, &exchange) ||
      !set_method(easy, call.verb, call.body)) {
    return FetchError::request;
  }
  // 9. Timeouts. Resolving and connecting share one limit; sending and
  // receiving fail when nothing moves for as long.
  const long timeout_ms = call.timeout_seconds > 0 ? call.timeout_seconds * 1000L : kDefaultTimeoutMs;
  exchange.idle_limit = std::chrono::milliseconds(timeout_ms);
  if (!set(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms) || !set(easy, CURLOPT_NOPROGRESS, 0L) ||
      !set(easy, CURLOPT_XFERINFOFUNCTION, on_progress) || !set(easy, CURLOPT_XFERINFODATA, &exchange)) {
    return FetchError::timeouts;
  }
  // 10. Server credentials, Basic.
  if (call.server_credentials() &&
      (!set(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) ||
       !set(easy, CURLOPT_USERNAME, call.user_name.c_str()) || !set(easy, CURLOPT_PASSWORD, call.password.c_str()))) {
    return FetchError::credentials;
  }
  // 11. Proxy credentials, Basic.
  if (!call.proxy_user_name.empty() && !call.proxy_password.empty() &&
      (!set(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) ||
       !set(easy, CURLOPT_PROXYUSERNAME, call.proxy_user_name.c_str()) ||
       !set(easy, CURLOPT_PROXYPASSWORD, call.proxy_password.c_str()))) {
    return FetchError::credentials;
  }
  // 12. A cookie variable keeps libcurl's cookie engine on for this call, so
  // that cookies set by a redirect reach the followed request; without one,
  // no cookie is sent or stored but those of the header block.
  if (call.cookies && !set(easy, CURLOPT_COOKIEFILE, "")) return FetchError::cookie_option;
  // 13. Redirects are followed by run_hops, not by libcurl, to keep the proxy rule.
  if (!set(easy, CURLOPT_FOLLOWLOCATION, 0L)) return FetchError::redirect_option;
  return std::nullopt;
}

// The header lists of step 14. With the cookie engine on, a followed request
// may carry cookies that a redirect set: from the second hop on, the Cookie
// line then goes through libcurl's cookie option, so that both share one line.
struct RequestHeaders {
  CurlHeaderList own;       // every line, for the first hop; null with the default list
  CurlHeaderList followed;  // without the Cookie line; null when there is none
  std::string cookie_line;  // that line's value
};

// 14. The header block: the caller's lines and the defaults they lack.
Failure set_up_headers(CURL* easy, const FetchCall& call, RequestHeaders& headers) {
  const bool plain_request = call.extra_headers.empty() && (!call.cookies || call.cookies->empty());
  if (curl_slist* defaults = plain_request ? default_header_list() : nullptr) {
    return set(easy, CURLOPT_HTTPHEADER, defaults) ? std::nullopt : Failure(FetchError::headers);
  }
  std::vector<std::string> lines;
  if (!request_lines(call.extra_headers, call.cookies ? *call.cookies : std::string(), lines, headers.cookie_line)) {
    return FetchError::headers;
  }
  headers.own = header_list_of(lines, true);
  if (!headers.own || !set(easy, CURLOPT_HTTPHEADER, headers.own.get())) return FetchError::headers;
  if (call.cookies && !headers.cookie_line.empty()) {
    headers.followed = header_list_of(lines, false);
    if (!headers.followed) return FetchError::headers;
  }
  return std::nullopt;
}

// Steps 4 and 15 to 17, one request per hop. The proxy serves only http URLs
// unless the first URL was https, server credentials go only to the first
// URL's host and port, and an https page is never followed to an http one.
// `read_failed` when the last hop's body broke off (its partial body stands).
Failure run_hops(CURL* easy, Exchange& exchange, const FetchCall& call, const RequestTarget& target,
                 const RequestHeaders& headers, bool& read_failed) {
  std::string hop_url = target.url;
  std::string hop_verb = call.verb;
  for (int redirects = 0;; ++redirects) {
    // 4. The proxy of this hop.
    const bool use_proxy = !call.proxy.empty() && (target.secure || !is_secure_url(hop_url));
    if (!set(easy, CURLOPT_URL, hop_url.c_str()) || !set(easy, CURLOPT_PROXY, use_proxy ? call.proxy.c_str() : "")) {
      return FetchError::connection;
    }
    if (redirects == 1 && headers.followed &&
        (!set(easy, CURLOPT_HTTPHEADER, headers.followed.get()) ||
         !set(easy, CURLOPT_COOKIE, headers.cookie_line.c_str()))) {
      return FetchError::headers;
    }
    if (redirects > 0 && call.server_credentials() && url_origin(hop_url) != target.origin) {
      set(easy, CURLOPT_USERNAME, "");
      set(easy, CURLOPT_PASSWORD, "");
      set(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    }
    // 15 to 17. Send, receive the headers, read the body.
    exchange.start_hop();
    exchange.ends_after_headers = hop_verb == "HEAD" && !call.body.empty();
    const CURLcode code = curl_easy_perform(easy);
    if (!exchange.headers_complete) {
      return !exchange.connected || code == CURLE_SEND_ERROR ? FetchError::sending : FetchError::no_response;
    }
    if (code != CURLE_OK && !exchange.ended_after_headers) {
      read_failed = true;
      return std::nullopt;
    }
    if (call.no_redirect || !is_redirect(exchange.status)) return std::nullopt;
    const std::string next = redirect_target(easy, hop_url, exchange.headers);
    if (next.empty()) return std::nullopt;
    // Only http and https are followed; any other scheme fails like a
    // response that never came.
    if (!is_http_url(next)) return FetchError::no_response;
    if (is_secure_url(hop_url) && !is_secure_url(next)) return std::nullopt;
    if (redirects == kMostRedirects) return FetchError::no_response;
    if ((exchange.status == 303 && hop_verb != "HEAD") ||
        ((exchange.status == 301 || exchange.status == 302) && hop_verb == "POST")) {
      hop_verb = "GET";
      if (!set_method(easy, hop_verb, std::string())) return FetchError::request;
    }
    hop_url = next;
  }
}

constexpr std::string_view kSetCookie = "Set-Cookie";
constexpr std::string_view kSetCookieName = "Set-Cookie:";
constexpr std::string_view kLocation = "Location: ";
// The status line from its tenth byte: after "HTTP/1.1 ".
constexpr int kStatusFrom = 10;

// Steps 18 to 20: the raw header block (up to a zero byte) with "Set-Cookie"
// in one spelling, and the status code and reason of its status line.
struct Response {
  std::string headers;
  std::string status;
};
// The searches every response makes, prepared once for the process (a
// Locator is read-only once made, so threads share them).
struct HeaderSearches {
  Locator set_cookie_folded{kSetCookie, true};
  Locator set_cookie{kSetCookie, false};
  Locator line_break{"\r\n", false};
};
const HeaderSearches& header_searches() {
  static const HeaderSearches searches;
  return searches;
}

Response read_response(std::string headers) {
  const HeaderSearches& search = header_searches();
  headers.resize(std::min(headers.find('\0'), headers.size()));
  const int name = static_cast<int>(kSetCookie.size());
  for (int at = search.set_cookie_folded.find(headers, 1); at > 0;
       at = search.set_cookie_folded.find(headers, at + name)) {
    headers.replace(at - 1, kSetCookie.size(), kSetCookie);
  }
  const int line_end = search.line_break.find(headers, kStatusFrom);
  std::string status = line_end > 0 ? take_piece(headers, kStatusFrom, line_end - kStatusFrom) : std::string();
  return {std::move(headers), std::move(status)};
}

// Steps 21 and 22: the cookie values of the response's Set-Cookie lines in
// header order, joined by "; ", and its Location line.
struct HeaderFinds {
  std::string cookies;
  std::string location;
  bool has_location = false;
};
HeaderFinds cut_cookies(std::string_view headers) {
  const HeaderSearches& search = header_searches();
  HeaderFinds finds;
  // The pieces split_on gives, "\r\n" as the separator, read in place.
  const int size = static_cast<int>(headers.size());
  for (int from = 1; from <= size;) {
    const int line_break = search.line_break.find(headers, from);
    const int end = line_break == -1 ? size + 1 : line_break;
    const std::string_view line =
        headers.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(end - from));
    from = line_break == -1 ? size + 1 : line_break + 2;
    // 21.1. The value up to its first ";", else the line without the name.
    if (search.set_cookie.find(line, 1) > 0) {
      std::string value;
      if (locate(line, ";") > 0) {
        value = text_between(line, kSetCookieName, ";");
      } else {
        value = line;
        for (int at = locate(value, kSetCookieName); at > 0; at = locate(value, kSetCookieName, at)) {
          value.erase(at - 1, kSetCookieName.size());
        }
      }
      finds.cookies += strip_spaces(value);
      finds.cookies += "; ";
    }
    // 21.2.
    if (starts_with_folded(line, kLocation)) {
      finds.location = line.substr(kLocation.size());
      finds.has_location = true;
    }
    // 21.3.
    toolkit::process_pending_events();
  }
  // 22.
  if (!finds.cookies.empty()) finds.cookies.resize(finds.cookies.size() - 2);
  return finds;
}

}  // namespace

std::string http_fetch(const std::string& url, int method, const std::string& body, std::string* cookies,
                       std::string* returned_cookies, const std::string& extra_headers, std::string* returned_headers,
                       bool no_redirect, const std::string& user_name, const std::string& password,
                       const std::string& proxy, const std::string& proxy_user_name, const std::string& proxy_password,
                       int timeout_seconds, std::string* redirect_location, std::string* status_text,
                       std::string* body_bytes) {
  // 1. The matcher that decodes the body in step 25; it initialises COM.
  RegexMatcher matcher;
  // A failure writes its message and returns empty text (step 26).
  auto fail = [&](FetchError error) {
    if (status_text) *status_text = message(error);
    toolkit::process_pending_events();
    return std::string();
  };
  // 2.
  if (!libcurl_ready()) return fail(FetchError::no_http_service);
  // 3.
  RequestTarget target;
  if (!split_url(url, target)) return fail(FetchError::bad_url);

  const FetchCall call{body,  cookies,         extra_headers,  no_redirect,     user_name,      password,
                       proxy, proxy_user_name, proxy_password, timeout_seconds, verb_of(method)};
  CurlEasy handle(curl_easy_init());
  if (!handle) return fail(FetchError::session);
  Exchange exchange;
  exchange.easy = handle.get();
  if (const Failure failure = set_up_handle(handle.get(), exchange, call)) return fail(*failure);
  RequestHeaders request_headers;
  if (const Failure failure = set_up_headers(handle.get(), call, request_headers)) return fail(*failure);
  bool read_failed = false;
  if (const Failure failure = run_hops(handle.get(), exchange, call, target, request_headers, read_failed)) {
    return fail(*failure);
  }
  // 17. Until step 20 replaces it.
  if (read_failed && status_text) *status_text = message(FetchError::reading);
  // The connection is done with; release it before the body is worked on.
  handle.reset();
  request_headers.own.reset();

  Response response = read_response(std::move(exchange.headers));
  HeaderFinds finds = cut_cookies(response.headers);
  // 23. The merge also takes the spaces out of the returned cookies.
  if (cookies) merge_cookies(*cookies, finds.cookies);
  if (status_text) *status_text = response.status;
  if (redirect_location && finds.has_location) *redirect_location = finds.location;
  if (returned_cookies) *returned_cookies = std::move(finds.cookies);
  if (returned_headers) *returned_headers = std::move(response.headers);
  // 24, 25. Then 26: the handles and the matcher go with their owners.
  if (!body_bytes) return decode_response_text(std::move(exchange.body), matcher);
  std::string text = decode_response_text(exchange.body, matcher);
  *body_bytes = std::move(exchange.body);
  return text;
}

}  // namespace quill
