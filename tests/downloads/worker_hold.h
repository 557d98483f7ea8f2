#pragma once
// Counts the batch's workers alive at once without sampling short lives:
// while it keeps registration_lock, every worker of a ticked row waits in
// begin_download and stays alive. It lets workers through only when `limit`
// are alive (or no dispatcher is left to start more), so a dispatcher that
// ignored the limit shows more than `limit` alive.

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "downloads/dispatcher.h"
#include "downloads/task_list.h"

namespace quill::test {

class WorkerHold final {
 public:
  // `pump` runs while the hold waits (the UI thread's events in end-to-end
  // tests, since a worker let through may need the UI thread).
  explicit WorkerHold(std::function<void()> pump = [] {}) : pump_(std::move(pump)) { registration_lock.lock(); }
  ~WorkerHold() {
    if (held_) registration_lock.unlock();
  }
  WorkerHold(const WorkerHold&) = delete;
  WorkerHold& operator=(const WorkerHold&) = delete;

  // Holds and lets through until `done()` holds or the time runs out, then lets
  // go for good; returns the most workers alive at once.
  int run(int limit, const std::function<bool()>& done) {
    int most = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      const int alive = active_workers.load();
      most = std::max(most, alive);
      // Without a dispatcher only workers already waiting go through: before
      // the dispatcher has started there are none, and letting go then would
      // let the batch stream past unheld.
      if (alive >= limit || (alive > 0 && no_dispatcher())) let_through(most);
      pump_();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    most = std::max(most, static_cast<int>(active_workers.load()));
    registration_lock.unlock();
    held_ = false;
    return most;
  }

 private:
  static bool no_dispatcher() {
    if (!batch_lock.try_lock()) return false;
    batch_lock.unlock();
    return true;
  }
  // Lets whoever waits take the lock, then takes it back. A worker inside
  // may wait for the UI thread, so a wait longer than a few milliseconds
  // pumps; a shorter one does not, so that the lock is taken back before
  // workers started meanwhile stream past. Workers may pass one after
  // another while it waits, so it counts them meanwhile too.
  void let_through(int& most) {
    registration_lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto pump_after = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (!registration_lock.try_lock()) {
      most = std::max(most, static_cast<int>(active_workers.load()));
      if (std::chrono::steady_clock::now() >= pump_after) pump_();
      std::this_thread::yield();
    }
  }

  std::function<void()> pump_;
  bool held_ = true;
};

}  // namespace quill::test
