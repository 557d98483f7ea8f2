#pragma once
// The inner working of download_file: one transfer thread drives a libcurl
// multi handle that carries the transfers, and one reporting clock thread
// looks at every transfer each 10 ms and calls its progress routine.
//
// At most connection_limit() transfers run at once; the others wait in a
// queue, in call order, holding neither a socket nor a file, and start as
// running ones end. A transfer's time-outs and elapsed time count from its
// own start. Both threads start with the first transfer and live until the
// process ends; the engine is never destroyed, so a transfer still running at
// exit is cut with the process. Idle, both threads sleep.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/archive_file.h"
#include "downloads/download_file.h"

namespace quill::downloads {

// One transfer. The transfer thread owns the file, the libcurl handle and
// `started`; the clock thread owns the report fields; the atomics are shared.
// `started` is written before the first release store of `received`, and the
// clock reads it only after an acquire load has seen bytes.
struct Transfer final {
  enum class State { waiting, running, finished, failed };

  std::int32_t number = 0;
  std::string url;
  std::string folder;
  std::string file_name;
  std::string path;  // folder joined with file_name
  ProgressRoutine progress;
  StateRoutine on_state;
  std::chrono::steady_clock::time_point started;
  long time_out_ms = 10000;

  struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  std::unique_ptr<CURL, EasyCleanup> easy;  // transfer thread
  ArchiveFile file;                         // transfer thread

  // `total` is stored before `received` grows past 0; `received` is stored
  // with release and loaded with acquire, so whoever sees bytes sees `total`.
  std::atomic<std::int64_t> total{0};
  std::atomic<std::int64_t> received{0};
  std::atomic<State> state{State::waiting};

  std::int64_t last_seen = 0;     // clock thread
  std::int64_t last_elapsed = 0;  // clock thread
};

class TransferEngine final {
 public:
  // The process's engine, created with its threads on first use.
  static TransferEngine& instance();

  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  void start(std::shared_ptr<Transfer> transfer);
  // Transfers started and not yet settled (ended and, when complete, given
  // their final report).
  std::int64_t unsettled() const { return unsettled_.load(); }
  // Transfers holding a connection now, and the most there may be.
  int running() const { return running_count_.load(); }
  int connection_limit() const { return limit_.load(); }
  // 0 restores the limit chosen at start-up.
  void set_connection_limit(int limit);

 private:
  TransferEngine();
  void run_transfers();
  // Transfer thread: takes the new transfers into the queue and starts
  // queued ones while fewer than the limit run.
  void start_queued();
  // Transfer thread: a transfer that libcurl has finished with.
  void finish(CURL* easy, CURLcode result);
  void run_clock();
  // Clock thread: one look at one transfer; false once it needs no more looks.
  static bool look_at(Transfer& transfer);

  struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  // Used by the transfer thread; curl_multi_wakeup from any thread.
  std::unique_ptr<CURLM, MultiCleanup> multi_;
  int chosen_limit_ = 1;
  std::atomic<int> limit_{1};

  std::mutex pending_mutex_;
  std::vector<std::shared_ptr<Transfer>> pending_;
  std::deque<std::shared_ptr<Transfer>> queue_;  // transfer thread
  int running_ = 0;                              // transfer thread
  int applied_limit_ = 0;                        // transfer thread
  std::atomic<int> running_count_{0};

  std::mutex clock_mutex_;
  std::condition_variable clock_wake_;
  std::vector<std::shared_ptr<Transfer>> watched_;
  std::atomic<std::int64_t> unsettled_{0};
};

}  // namespace quill::downloads
