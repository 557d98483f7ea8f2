#include "web/request_target.h"

#include <curl/curl.h>

#include <memory>

#include "text/text_rules.h"

namespace quill {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlText {
  void operator()(char* text) const { curl_free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return {};
  std::unique_ptr<char, CurlText> owned(raw);
  return raw;
}

bool has_scheme(std::string_view url, std::string_view scheme) {
  return url.size() >= scheme.size() && locate(url.substr(0, scheme.size()), scheme, 1, true) == 1;
}

// A path and query that libcurl's parser passes through as they stand: a
// "/", then letters, digits and "/._-~=&", with at most one "?" and not last.
bool plain_path(std::string_view rest) {
  if (rest.empty() || rest.front() != '/' || rest.back() == '?') return false;
  int question_marks = 0;
  for (char c : rest) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("/._-~=&").find(c) != std::string_view::npos;
    if (c == '?') {
      if (++question_marks > 1) return false;
    } else if (!plain) {
      return false;
    }
  }
  return true;
}

// The thread's last URL split by libcurl whose path and query came out as
// they went in: its text up to the path, and what libcurl made of that part.
// A later URL with the same text up to a plain path splits the same way.
struct KeptHead {
  std::string text;
  std::string url;
  std::string origin;
  bool secure = false;
};

KeptHead& kept_head() {
  thread_local KeptHead kept;
  return kept;
}

bool split_by_curl(const std::string& text, std::size_t authority_end, RequestTarget& target) {
  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return false;
  const std::string host = url_part(url.get(), CURLUPART_HOST);
  if (host.empty()) return false;
  if (authority_end == std::string::npos || text[authority_end] != '/') {
    curl_url_set(url.get(), CURLUPART_PATH, "/", 0);
    curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
  }
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
  target.url = url_part(url.get(), CURLUPART_URL);
  target.origin = host + ":" + url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  target.secure = is_secure_url(text);
  return !target.url.empty();
}

}  // namespace

bool is_secure_url(std::string_view url) { return has_scheme(url, "https://"); }

bool split_url(const std::string& given, RequestTarget& target) {
  if (!has_scheme(given, "http://") && !has_scheme(given, "https://")) return false;
  const std::size_t authority = given.find("://") + 3;
  const std::size_t authority_end = given.find_first_of("/?#", authority);
  if (authority_end == authority) return false;  // libcurl would skip extra slashes to a host
  // Spaces and tabs after the host are sent escaped; libcurl's parser refuses them.
  std::string escaped;
  if (authority_end != std::string::npos && given.find_first_of(" \t", authority_end) != std::string::npos) {
    escaped = given.substr(0, authority_end);
    for (char c : std::string_view(given).substr(authority_end)) {
      if (c == ' ') {
        escaped += "%20";
      } else if (c == '\t') {
        escaped += "%09";
      } else {
        escaped += c;
      }
    }
  }
  const std::string& text = escaped.empty() ? given : escaped;
  // Pages of one site share the text up to the path: libcurl's parser, a
  // few microseconds a request, runs once for them.
  const std::string_view rest =
      authority_end == std::string::npos ? std::string_view() : std::string_view(text).substr(authority_end);
  const bool has_plain_path = plain_path(rest);
  const std::string_view head = std::string_view(text).substr(0, authority_end);
  KeptHead& kept = kept_head();
  if (has_plain_path && head == kept.text) {
    target.url = kept.url;
    target.url.append(rest);
    target.origin = kept.origin;
    target.secure = kept.secure;
    return true;
  }
  if (!split_by_curl(text, authority_end, target)) return false;
  if (has_plain_path && target.url.ends_with(rest)) {
    kept = {std::string(head), target.url.substr(0, target.url.size() - rest.size()), target.origin, target.secure};
  }
  return true;
}

std::string url_origin(const std::string& text) {
  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return {};
  return url_part(url.get(), CURLUPART_HOST) + ":" + url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

}  // namespace quill
