/*
 * Checks the download retry rules with fixed inputs. HTTP statuses, curl codes and write errors
 * are sorted into transient or permanent failures with a reason. Retry-After values are parsed
 * against a given clock. Retry delays come from exponential back-off with jitter and a cap.
 * HostWindow grows its per-host concurrency limit on success and cuts it on refusal.
 */
#include "downloads/retry_policy.h"

#include <gtest/gtest.h>

#include "downloads/host_window.h"

namespace quill::downloads {
namespace {

using std::chrono::milliseconds;

TEST(RetryPolicy, StatusesSortIntoTransientAndPermanent) {
  struct Case {
    long status;
    FailureReason reason;
    bool transient;
    bool host_refused;
  };
  // 429 and 503 are the only cases marked host_refused. 501 is permanent even though its reason is
  // server_error.
  const Case cases[] = {
      {408, FailureReason::time_out, true, false},      {429, FailureReason::refused, true, true},
      {500, FailureReason::server_error, true, false},  {502, FailureReason::server_error, true, false},
      {503, FailureReason::refused, true, true},        {504, FailureReason::server_error, true, false},
      {403, FailureReason::refused, false, false},      {404, FailureReason::not_found, false, false},
      {410, FailureReason::not_found, false, false},    {400, FailureReason::refused, false, false},
      {501, FailureReason::server_error, false, false}, {304, FailureReason::bad_response, false, false},
  };
  for (const Case& c : cases) {
    TryOutcome outcome = outcome_of_status(c.status);
    EXPECT_EQ(outcome.reason, c.reason) << c.status;
    EXPECT_EQ(outcome.transient, c.transient) << c.status;
    EXPECT_EQ(outcome.host_refused, c.host_refused) << c.status;
    // Each outcome's detail text must contain the status number.
    EXPECT_NE(outcome.detail.find(std::to_string(c.status)), std::string::npos) << c.status;
  }
  EXPECT_TRUE(outcome_of_curl(CURLE_COULDNT_CONNECT).host_refused);
  EXPECT_TRUE(outcome_of_curl(CURLE_PARTIAL_FILE).transient);
  EXPECT_FALSE(outcome_of_curl(CURLE_URL_MALFORMAT).transient);
  EXPECT_EQ(outcome_of_write_error(ENOSPC).reason, FailureReason::disk_full);
  EXPECT_EQ(outcome_of_write_error(EFBIG).reason, FailureReason::disk_full);
  EXPECT_FALSE(outcome_of_write_error(ENOSPC).transient);
}

TEST(RetryPolicy, RetryAfterReadsSecondsAndDatesAndRejectsTheRest) {
  const std::int64_t now = 1784000000;  // 2026-07-14
  struct Case {
    const char* value;
    std::optional<std::int64_t> seconds;
  };
  // A date yields its distance from now, and a past date yields 0. Negative, empty and non-numeric
  // values yield nullopt.
  const Case cases[] = {
      {"1", 1},
      {" 120 ", 120},
      {"0", 0},
      {"99999999999999999999", 86400},  // far beyond the cap, no overflow
      {"Tue, 14 Jul 2026 04:53:40 GMT", 1784004820 - now},
      {"Mon, 01 Jan 2024 00:00:00 GMT", 0},  // in the past
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_after_seconds(c.value, now), c.seconds) << '"' << c.value << '"';
}

TEST(RetryPolicy, BackOffDoublesWithJitterUpToTheCapAndRetryAfterWins) {
  BackOff back_off;  // 1 s doubling, 60 s cap
  // The base delay for attempt n is 2^(n-2) seconds. Jitter 1.0 keeps the full base and 0.0 halves
  // it: attempt 5 has an 8 s base, giving 4000 ms. Attempt 9 would be 128 s and is capped to 60 s.
  EXPECT_EQ(retry_delay(back_off, 2, 1.0, std::nullopt), milliseconds(1000));
  EXPECT_EQ(retry_delay(back_off, 3, 1.0, std::nullopt), milliseconds(2000));
  EXPECT_EQ(retry_delay(back_off, 5, 0.0, std::nullopt), milliseconds(4000));  // half of 8 s
  EXPECT_EQ(retry_delay(back_off, 9, 1.0, std::nullopt), milliseconds(60000));
  EXPECT_EQ(retry_delay(back_off, 40, 1.0, std::nullopt), milliseconds(60000));
  // A Retry-After value replaces the jittered delay but is still held to the 60 s cap.
  EXPECT_EQ(retry_delay(back_off, 2, 0.5, 30), milliseconds(30000));
  EXPECT_EQ(retry_delay(back_off, 2, 0.5, 365 * 86400), milliseconds(60000));  // a year: the cap
}

TEST(HostWindow, GrowsWhileAcceptedThenCutsToWhatTheHostServes) {
  HostWindow window;
  const auto start = HostWindow::Clock::now();
  for (int i = 0; i < 16; ++i) window.accepted(300);
  // Sixteen acceptances raise the limit 32 above kStart.
  EXPECT_EQ(window.limit(), static_cast<int>(HostWindow::kStart) + 32);
  window.refused(start, 16);  // the host serves 16 of ours
  EXPECT_EQ(window.limit(), 16);
  // A refusal stamped at or before the last cut does not lower the limit again.
  window.refused(start, 10);  // sent before the cut: says nothing new
  EXPECT_EQ(window.limit(), 16);
  for (int i = 0; i < 16 * 4 + 4; ++i) window.completed(300);
  EXPECT_EQ(window.limit(), 17) << "one more for four windows of completions";
  // A refusal while 0 are being served halves the limit with integer division, so 17 becomes 8.
  window.refused(HostWindow::Clock::now(), 0);  // serving nothing: halve
  EXPECT_EQ(window.limit(), 8);
  for (int i = 0; i < 10; ++i) window.refused(HostWindow::Clock::now(), 0);
  EXPECT_EQ(window.limit(), 1) << "never below one";
}

}  // namespace
}  // namespace quill::downloads
