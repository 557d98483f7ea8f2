#pragma once
// What one try of a transfer came to, and whether and when to try again.
//
// A transfer is tried at most kMostTries times. Transient failures (refused
// or reset connections, time-outs, a body cut before its Content-Length,
// HTTP 408, 429, 500, 502, 503 and 504) are tried again after a back-off
// that doubles from about 1 s up to a cap of 60 s, with jitter, or after the
// server's Retry-After when it gives one (never beyond the cap). Permanent
// failures (other 4xx, a missing or zero Content-Length, an unusable name, a
// full disk, a missing folder) end the transfer at once.
//
// Pure functions; any thread.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "downloads/download_task.h"

namespace quill::downloads {

// Eight tries: the back-off before the eighth is the 60 s cap, so a mirror
// that stays down is given about two minutes in all (1+2+4+8+16+32+60 s)
// before the book is given up, while one that is only briefly busy (a
// connection limit, a restart) is waited out.
inline constexpr std::int32_t kMostTries = 8;

// The outcome of one try.
struct TryOutcome {
  FailureReason reason = FailureReason::none;  // none: the body is complete
  bool transient = false;                      // worth another try
  bool host_refused = false;                   // the host asked us to slow down (429, 503, refused connection)
  std::string detail;                          // the HTTP status or system error, for the user
};

// An HTTP status that ends a try before any body is kept (anything not 2xx).
TryOutcome outcome_of_status(long status);
// A libcurl result other than CURLE_OK and other than our own abort.
TryOutcome outcome_of_curl(CURLcode result);
// A failed write of the part file, from its errno; out of descriptors is
// worth another try, anything else is not.
TryOutcome outcome_of_write_error(int error);

// Seconds to wait as a "Retry-After" value says: delay-seconds or an HTTP
// date (against `now`, seconds since the epoch). Empty when it does not
// parse; never negative.
std::optional<std::int64_t> retry_after_seconds(const std::string& value, std::int64_t now);

struct BackOff {
  std::chrono::milliseconds base{1000};
  std::chrono::milliseconds cap{60000};
};

// The wait before try `next_try` (2 for the first retry): base * 2^(next_try
// - 2), capped, then a random share of 50..100 % of it (`jitter` in [0, 1)).
// A Retry-After (in seconds) wins, capped.
std::chrono::milliseconds retry_delay(const BackOff& back_off, std::int32_t next_try, double jitter,
                                      std::optional<std::int64_t> retry_after_s);

}  // namespace quill::downloads
