#pragma once
// The inner working of download_file: one transfer thread drives a libcurl
// multi handle that carries the transfers, a reporting clock thread looks at
// every transfer each 10 ms and calls its routines, and a few committer
// threads flush complete archives to disk and rename them into place.
//
// A transfer is tried up to kMostTries times (retry_policy.h). Between
// tries it waits in a timer queue holding neither a socket nor a file; its
// part file keeps what arrived, and the next try resumes it with Range and
// If-Range where the mirror allows. At most connection_limit() tries run at
// once process-wide, and at most each host's adaptive window (host_window.h)
// per host; the others wait in call order. Two transfers to one file name
// run one after the other. A transfer's time-outs count from its try's
// start, its elapsed time from its first try's start. The threads start with
// the first transfer and live until the process ends; the engine is never
// destroyed, so a transfer still running at exit is cut with the process,
// its bytes left in its part file. Idle, the threads sleep.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "downloads/archive_file.h"
#include "downloads/download_file.h"
#include "downloads/host_window.h"
#include "downloads/retry_policy.h"
#include "web/libcurl.h"

namespace quill::downloads {

struct Host;

// Scheme, host and port of a URL: what a host's connection limit counts.
std::string host_key(const std::string& url);

// One transfer, over all its tries. The transfer thread owns the libcurl
// handle, the file and the try fields (a committer borrows the file while
// the transfer waits for it); the clock thread owns the report fields; the
// atomics and the status (under its mutex) are shared. `started` is written
// before the first release store of `received`, and the clock reads it only
// after an acquire load has seen bytes.
struct Transfer final {
  enum class State { waiting, running, finished, failed };

  std::int32_t number = 0;
  std::string url;
  std::string folder;
  std::string file_name;
  std::string path;  // folder joined with file_name
  std::string host_key;
  ProgressRoutine progress;
  StateRoutine on_state;
  std::chrono::steady_clock::time_point started;
  long time_out_ms = kDefaultTimeOutMs;

  // Transfer thread, per try.
  CurlEasy easy;
  CurlHeaderList request_headers;
  ArchiveFile file;
  Host* host = nullptr;
  std::int32_t tries = 0;
  std::chrono::steady_clock::time_point try_started;
  std::int64_t offset = 0;  // bytes of the part file this try continues
  std::string validator;    // sent in If-Range when offset > 0
  bool accepted = false;    // this try's answer is being kept
  bool start_over = false;  // the answer did not fit the part file
  TryOutcome failure;       // why the write callback ended the try
  struct Answer {           // headers of the try's last response
    std::string etag, last_modified, content_range, retry_after;
  } answer;

  // `total` is stored before `received` grows past 0; `received` is stored
  // with release and loaded with acquire, so whoever sees bytes sees `total`.
  // `restarts` grows (release) after `received` fell back to 0 for a try
  // that starts over, so that the clock reports from 0 again.
  std::atomic<std::int64_t> total{0};
  std::atomic<std::int64_t> received{0};
  std::atomic<std::int32_t> restarts{0};
  std::atomic<State> state{State::waiting};

  // Written by the transfer thread, reported by the clock thread.
  std::mutex status_mutex;
  TaskStatus status;
  std::atomic<std::uint32_t> status_version{0};
  void set_status(TaskStatus next);

  std::int64_t last_seen = 0;          // clock thread
  std::int64_t last_elapsed = 0;       // clock thread
  std::int32_t seen_restarts = 0;      // clock thread
  std::uint32_t reported_version = 0;  // clock thread
};

// Transfers of one host (scheme, host and port): its window and its queue.
// Transfer thread only.
struct Host final {
  HostWindow window;
  std::deque<std::shared_ptr<Transfer>> queue;  // in call order
  int running = 0;
  int accepted = 0;  // running tries whose answer is being kept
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
  // Tries holding a connection now, and the most there may be.
  int running() const { return running_count_.load(); }
  int connection_limit() const { return limit_.load(); }
  // 0 restores the limit chosen at start-up.
  void set_connection_limit(int limit);
  // The waits between tries; tests shorten them. Applies to waits that begin
  // afterwards.
  void set_back_off(BackOff back_off);
  // Requests answered with 429 or 503, or refused, since start-up.
  std::int64_t refusals() const { return refusals_.load(); }
  // Tries begun since start-up.
  std::int64_t tries() const { return tries_.load(); }

 private:
  TransferEngine();
  void run_transfers();
  // Transfer thread: takes the new transfers into their hosts' queues, or
  // holds them back while an earlier transfer to the same file runs.
  void take_new();
  // Transfer thread: transfers whose wait before the next try is over.
  void wake_retries();
  // Transfer thread: begins queued tries while the limits leave room.
  void start_queued();
  void begin_try(const std::shared_ptr<Transfer>& transfer);
  // Transfer thread: a try that libcurl has finished with.
  void end_try(CURL* easy, CURLcode result);
  void retry_or_fail(const std::shared_ptr<Transfer>& transfer, const TryOutcome& outcome);
  // Transfer thread: the transfer has ended for good; a later transfer to
  // its file may begin.
  void release_file(const Transfer& transfer);
  void enqueue(const std::shared_ptr<Transfer>& transfer);
  // Committer threads: flush and rename complete archives.
  void run_committer();
  void take_committed();
  void run_clock();
  // Clock thread: one look at one transfer; false once it needs no more looks.
  static bool look_at(Transfer& transfer);

  // Used by the transfer thread; curl_multi_wakeup from any thread.
  CurlMulti multi_;
  int chosen_limit_ = 1;
  std::atomic<int> limit_{1};

  std::mutex pending_mutex_;
  std::vector<std::shared_ptr<Transfer>> pending_;
  BackOff back_off_;  // under pending_mutex_

  // Transfer thread.
  std::map<std::string, Host> hosts_;
  std::unordered_map<std::string, std::deque<std::shared_ptr<Transfer>>> files_;  // by part path: later ones
  std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<Transfer>> retries_;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> trying_;
  std::minstd_rand jitter_{std::random_device{}()};
  int running_ = 0;
  // Complete bodies not yet flushed and renamed: each still holds its file,
  // so it counts against the limit with the running tries.
  int committing_ = 0;
  int applied_limit_ = 0;
  std::atomic<int> running_count_{0};
  std::atomic<std::int64_t> refusals_{0};
  std::atomic<std::int64_t> tries_{0};

  // Complete bodies waiting for a committer, and those it has put in place
  // (or failed to), back to the transfer thread.
  std::mutex commit_mutex_;
  std::condition_variable commit_wake_;
  std::deque<std::shared_ptr<Transfer>> to_commit_;
  std::vector<std::pair<std::shared_ptr<Transfer>, int>> committed_;  // errno, 0 when in place

  std::mutex clock_mutex_;
  std::condition_variable clock_wake_;
  std::vector<std::shared_ptr<Transfer>> watched_;
  std::atomic<std::int64_t> unsettled_{0};
};

}  // namespace quill::downloads
