#pragma once
// libcurl's process-wide set-up and the owners of its handles. The web layer
// owns libcurl; the downloads' transfer engine drives transfers on it through
// these. Any thread may call libcurl_ready; a handle is used by one thread
// at a time.

#include <curl/curl.h>

#include <memory>

namespace quill {

// Runs curl_global_init once, on the first call of any thread; start-up
// calls it before the program starts threads. False when the set-up failed:
// then no handle may be made, and every request fails.
bool libcurl_ready();

struct CurlEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListCleanup>;

}  // namespace quill
