/*
 * Runs libcurl's process-wide set-up once and caches whether it succeeded.
 */
#include "web/libcurl.h"

namespace quill {

bool libcurl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace quill
