#pragma once
// libcurl's process-wide set-up and the owners of its handles. The web layer
// owns libcurl; the downloads' transfer engine drives transfers on it through
// these. Any thread may call libcurl_ready; a handle is used by one thread
// at a time.

#include <curl/curl.h>

#include <memory>

namespace quill::web {

// Runs curl_global_init once, on the first call of any thread; start-up
// calls it before the program starts threads. False when the set-up failed:
// then no handle may be made, and every request fails.
bool libcurl_ready();

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

}  // namespace quill::web
