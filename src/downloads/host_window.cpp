/*
 * Moves one host's window: plus 2 per accepted try while probing, plus 1/(4·window) per completed
 * body afterwards, never above max(ceiling, 1), and cut on a refusal.
 */
#include "downloads/host_window.h"

#include <algorithm>

namespace quill::downloads {

void HostWindow::accepted(double ceiling) {
  if (probing_) window_ = std::min(window_ + 2, std::max(ceiling, 1.0));
}

void HostWindow::completed(double ceiling) {
  if (!probing_) window_ = std::min(window_ + 1.0 / (4.0 * window_), std::max(ceiling, 1.0));
}

void HostWindow::refused(Clock::time_point try_started, int accepted_now) {
  // While probing, even a refusal of a try that started before the last cut still cuts.
  if (!probing_ && try_started < last_cut_) return;
  probing_ = false;
  last_cut_ = Clock::now();
  // For example, window 32 with 10 served is cut to 10; with none served, it is cut to 16.
  double cut = accepted_now > 0 ? std::min<double>(accepted_now, window_) : window_ / 2;
  window_ = std::max(1.0, cut);
}

}  // namespace quill::downloads
