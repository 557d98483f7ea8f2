/*
 * Turns each failed try into a TryOutcome: a reason, whether another try is worth it, whether the
 * host asked us to slow down, and a detail text. There are three sources: an HTTP status, a
 * libcurl result and the errno of a failed write. Retry-After values are parsed into seconds, and
 * retry_delay turns either those seconds or the try number into the wait before the next try.
 */
#include "downloads/retry_policy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quill::downloads {
namespace {

TryOutcome transient(FailureReason reason, std::string detail, bool host_refused = false) {
  return {reason, true, host_refused, std::move(detail)};
}

TryOutcome permanent(FailureReason reason, std::string detail) { return {reason, false, false, std::move(detail)}; }

}  // namespace

TryOutcome outcome_of_status(long status) {
  std::string detail = "HTTP " + std::to_string(status);
  switch (status) {
    case 408:
      return transient(FailureReason::time_out, detail);
    case 429:
    case 503:
      return transient(FailureReason::refused, detail, true);
    case 500:
    case 502:
    case 504:
      return transient(FailureReason::server_error, detail);
    case 404:
    case 410:
      return permanent(FailureReason::not_found, detail);
    default:
      break;
  }
  // Other 4xx statuses end the transfer at once, for example 403 becomes permanent refused.
  if (status >= 400 && status < 500) return permanent(FailureReason::refused, detail);
  // A 5xx status not listed above, such as 501, is permanent and is not retried.
  if (status >= 500) return permanent(FailureReason::server_error, detail);
  // 1xx or 3xx left over (a redirect without a place to go): no archive.
  return permanent(FailureReason::bad_response, detail);
}

TryOutcome outcome_of_curl(CURLcode result) {
  std::string detail = std::string("curl: ") + curl_easy_strerror(result);
  switch (result) {
    case CURLE_COULDNT_CONNECT:
      // A refused connection counts as the host refusing, like a 429 or 503.
      return transient(FailureReason::refused, detail, true);
    case CURLE_COULDNT_RESOLVE_HOST:
    // A failed name resolution is retried but does not mark the host as refusing, since no host
    // answered.
    case CURLE_COULDNT_RESOLVE_PROXY:
      return transient(FailureReason::refused, detail);
    case CURLE_OPERATION_TIMEDOUT:
      return transient(FailureReason::time_out, detail);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
      return transient(FailureReason::connection_cut, detail);
    // Any other libcurl failure ends the transfer as bad_response.
    default:
      return permanent(FailureReason::bad_response, detail);
  }
}

TryOutcome outcome_of_write_error(int error) {
  std::string detail = std::string("write: ") + std::strerror(error);
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return permanent(FailureReason::disk_full, detail);
    case ENOENT:
      return permanent(FailureReason::folder_missing, detail);
    case ENAMETOOLONG:
      return permanent(FailureReason::name_unusable, detail);
    // Running out of descriptors, an interrupted call or a would-block may pass, so these are
    // retried.
    case EMFILE:
    case ENFILE:
    case EINTR:
    case EAGAIN:
      return transient(FailureReason::write_failed, detail);
    default:
      return permanent(FailureReason::write_failed, detail);
  }
}

std::optional<std::int64_t> retry_after_seconds(const std::string& value, std::int64_t now) {
  std::size_t first = value.find_first_not_of(" \t");
  // A blank value gives no delay.
  if (first == std::string::npos) return std::nullopt;
  std::size_t last = value.find_last_not_of(" \t\r\n");
  std::string text = value.substr(first, last - first + 1);
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Anything beyond a day is as good as the cap; no overflow.
    if (text.size() > 9) return std::int64_t{86400};
    return std::stoll(text);
  }
  // curl_getdate reads the HTTP date forms (IMF-fixdate, RFC 850, asctime).
  time_t when = curl_getdate(text.c_str(), nullptr);
  // curl_getdate gives -1 for text it cannot read as a date.
  if (when < 0) return std::nullopt;
  // A date already past gives 0, meaning the next try may start at once.
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(when) - now);
}

std::chrono::milliseconds retry_delay(const BackOff& back_off, std::int32_t next_try, double jitter,
                                      std::optional<std::int64_t> retry_after_s) {
  using std::chrono::milliseconds;
  if (retry_after_s) {
    // Capping at one day before multiplying by 1000 keeps the product in range. For example,
    // Retry-After 120 with the default cap gives 60000 ms.
    auto asked = milliseconds(std::min<std::int64_t>(*retry_after_s, 86400) * 1000);
    return std::min(asked, back_off.cap);
  }
  // next_try 2 gives no doublings; next_try 5 gives 3, so the base is multiplied by 8.
  std::int32_t doublings = std::clamp(next_try - 2, 0, 30);
  auto full = back_off.base.count() * (std::int64_t{1} << std::min(doublings, 20));
  full = std::min<std::int64_t>(full, back_off.cap.count());
  jitter = std::clamp(jitter, 0.0, 1.0);
  // For example, next_try 4 with base 1000 gives 4000 ms, and jitter 0.5 turns it into 4000 × 0.75
  // = 3000 ms. A jitter of 1 after clamping gives the full value.
  return milliseconds(static_cast<std::int64_t>(full * (0.5 + 0.5 * jitter)));
}

}  // namespace quill::downloads
