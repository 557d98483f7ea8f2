#pragma once
// How many transfers one host is given at once, adapted to its answers as
// TCP adapts its window: it starts small and grows by one for every try the
// host accepts (a 2xx answer) until the host first refuses one; then it
// grows by one for every four windows of completed transfers (additive
// increase) and is cut at every refusal (429, 503, a refused connection) to
// what the host is serving us at that moment, or to half when it serves
// nothing (multiplicative decrease). A refusal of a try that started before
// the last cut says nothing new and cuts nothing. The process-wide limit
// that fits the open files stays on top of it.
//
// Used by the transfer thread only.

#include <chrono>

namespace quill::downloads {

class HostWindow final {
 public:
  using Clock = std::chrono::steady_clock;

  // Measured with bench_downloads case e (2,000 books, nginx limit_conn 16):
  // starting at 16 the first growth overshoots by the tries in flight when
  // the first refusal comes, which is what a start of 16 keeps small; a
  // host without a limit reaches the process limit after a few round trips.
  static constexpr double kStart = 16;

  int limit() const { return static_cast<int>(window_); }
  bool has_room(int running) const { return running < limit(); }

  // A try of this host was answered with a 2xx.
  void accepted(double ceiling);
  // A try of this host completed its body.
  void completed(double ceiling);
  // A try that started at `try_started` was refused while `accepted_now`
  // tries of this host were being served.
  void refused(Clock::time_point try_started, int accepted_now);

 private:
  double window_ = kStart;
  bool probing_ = true;  // before the first refusal
  Clock::time_point last_cut_{};
};

}  // namespace quill::downloads
