#pragma once
// How many transfers one host is given at once, adapted to its answers as
// TCP adapts its window: it starts small and grows by two for every try the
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

  // Where it starts, measured with bench_downloads on a 2-core machine: a
  // start at the process limit (300) lets a host that takes only 16 refuse
  // the first 284 tries of a batch, 14 % of case e's 2,000 requests; a start
  // of 16 growing by one per accepted try kept case e to 39 refusals (2 %)
  // but made case a (300 books from nginx, no flush) 1.21x curl, where the
  // start at 300 gave 0.94x; a start of 32 growing by two gave 0.79x.
  static constexpr double kStart = 32;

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
