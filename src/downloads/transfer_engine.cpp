#include "downloads/transfer_engine.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "downloads/archive_names.h"

namespace quill::downloads {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReportInterval = std::chrono::milliseconds(10);
constexpr auto kTrimInterval = std::chrono::seconds(1);
// libcurl's receive buffer, one per running transfer. Against a fast mirror
// (bench_downloads, 300 books of 512 KiB from unpaced nginx; each run the
// median of 7 batches interleaved with curl's): 16 KiB 1.10x curl (median of
// 10 runs) at 70 MiB peak RSS, 64 KiB 1.03x (10 runs) at 82 MiB, 100 KiB,
// curl's own, 1.02x (4 runs) at 91 MiB.
constexpr long kReceiveBuffer = 64 * 1024;

// Transfers running at once, at most. Against a mirror that paces each
// archive, a batch takes about books / limit * pace, so the limit sets the
// pace; each running transfer holds a socket and a file. Measured with
// bench_downloads case b (2,000 books of 64 KiB, nginx pacing each to about
// 2 s, open files pinned at 1024, a shared 2-core machine, 16 KiB receive
// buffers):
//   limit   batch    peak open files   peak RSS
//      50   40.4 s        110          61.7 MiB
//     150   14.2 s        310          64.9 MiB
//     300    7.5 s        610          68.7 MiB
//     450    5.4 s        910          72.5 MiB
// curl --parallel-max 300 took 8.4 to 8.7 s on the same URLs. 300, curl's own
// ceiling, keeps pace with it while using 60 % of a desktop's 1024 open
// files; 450 comes too close to that limit for the rest of the program.
constexpr int kMostConnections = 300;
// Descriptors left for the rest of the program (fonts, the HTTP client of
// the catalogue, Qt) beyond those open when the engine starts.
constexpr long kOtherDescriptors = 64;

long open_descriptors() {
  long count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return std::max(0L, count - 3);  // ".", ".." and the directory itself
  }
  return 32;
}

// The limit that fits the open-file limit: a socket and a file per transfer.
int fitting_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kMostConnections;
  long room = (static_cast<long>(files.rlim_cur) - open_descriptors() - kOtherDescriptors) / 2;
  return static_cast<int>(std::clamp<long>(room, 1, kMostConnections));
}

std::int64_t elapsed_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Transfer thread: the first piece of the body decides whether there is a
// file at all.
bool open_file(Transfer& t) {
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // An error page saved as the archive would read as a finished book.
  if (status < 200 || status > 299 || length <= 0) return false;
  if (!ArchiveFile::folder_exists(t.folder) || !t.file.create(t.folder, t.file_name, t.number)) return false;
  ArchiveNames::instance().opened(t.file);
  t.total.store(length, std::memory_order_relaxed);
  return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!t.file.is_open() && !open_file(t)) return 0;  // ends the transfer
  // libcurl hands over no more than Content-Length of a plain body; the cap
  // keeps the file and the count within the announced length regardless.
  std::int64_t received = t.received.load(std::memory_order_relaxed);
  std::int64_t room = t.total.load(std::memory_order_relaxed) - received;
  auto keep = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(bytes)));
  if (keep > 0 && !t.file.write(data, keep)) return 0;
  // Release: the clock that sees these bytes also sees `total` and `started`.
  t.received.store(received + static_cast<std::int64_t>(keep), std::memory_order_release);
  return bytes;
}

bool set_up(Transfer& t) {
  t.easy.reset(curl_easy_init());
  CURL* e = t.easy.get();
  if (!e) return false;
  long stall_seconds = std::max(1L, (t.time_out_ms + 999) / 1000);
  bool ok = curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()) == CURLE_OK;
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t.time_out_ms);
  // A receive that brings nothing for the time-out ends the transfer.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  return ok;
}

}  // namespace

TransferEngine& TransferEngine::instance() {
  // Never destroyed: detached threads use it until the process ends.
  static TransferEngine* engine = new TransferEngine();
  return *engine;
}

TransferEngine::TransferEngine() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  chosen_limit_ = fitting_limit();
  limit_.store(chosen_limit_);
  multi_.reset(curl_multi_init());
  try {
    std::thread([this] { run_transfers(); }).detach();
    std::thread([this] { run_clock(); }).detach();
  } catch (const std::system_error&) {
    multi_.reset();  // no threads: every transfer fails silently
  }
}

void TransferEngine::set_connection_limit(int limit) {
  limit_.store(limit > 0 ? limit : chosen_limit_);
  if (multi_) curl_multi_wakeup(multi_.get());
}

void TransferEngine::start(std::shared_ptr<Transfer> transfer) {
  if (!multi_) return;
  unsettled_.fetch_add(1);
  {
    std::lock_guard lock(clock_mutex_);
    watched_.push_back(transfer);
  }
  clock_wake_.notify_one();
  {
    std::lock_guard lock(pending_mutex_);
    pending_.push_back(std::move(transfer));
  }
  curl_multi_wakeup(multi_.get());
}

void TransferEngine::start_queued() {
  {
    std::lock_guard lock(pending_mutex_);
    queue_.insert(queue_.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_.clear();
  }
  int limit = limit_.load();
  if (limit != applied_limit_) {
    // Idle kept-alive connections count too: sockets never exceed the limit.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(limit));
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(limit));
    applied_limit_ = limit;
  }
  while (running_ < limit && !queue_.empty()) {
    std::shared_ptr<Transfer> t = std::move(queue_.front());
    queue_.pop_front();
    t->started = Clock::now();
    if (!set_up(*t) || curl_multi_add_handle(multi_.get(), t->easy.get()) != CURLM_OK) {
      t->easy.reset();
      t->state.store(Transfer::State::failed);
      continue;
    }
    t->state.store(Transfer::State::running);
    ++running_;
  }
  running_count_.store(running_);
}

void TransferEngine::finish(CURL* easy, CURLcode result) {
  // The clock thread keeps the transfer alive until its state settles.
  Transfer* t = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
  curl_multi_remove_handle(multi_.get(), easy);
  --running_;
  bool complete = result == CURLE_OK && t->file.is_open() &&
                  t->received.load(std::memory_order_relaxed) == t->total.load(std::memory_order_relaxed);
  t->easy.reset();
  ArchiveNames& names = ArchiveNames::instance();
  if (complete) {
    complete = names.commit(t->file, t->number, t->url);
  } else if (t->file.has_part()) {
    names.give_up(t->file);
  }
  t->state.store(complete ? Transfer::State::finished : Transfer::State::failed);
}

void TransferEngine::run_transfers() {
  bool trim_due = false;
  auto last_trim = Clock::time_point{};
  for (;;) {
    start_queued();
    int active = 0;
    curl_multi_perform(multi_.get(), &active);
    int left = 0;
    bool ended = false;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg == CURLMSG_DONE) {
        finish(message->easy_handle, message->data.result);
        ended = true;
      }
    }
    // Queued transfers take the freed places at once.
    if (ended) start_queued();
    running_count_.store(running_);
    if (ended && running_ == 0) trim_due = true;
    // Idle: hand the freed receive buffers back to the system, so that the
    // memory held between batches does not creep up with the holes they
    // left among the rows' lasting allocations. At most once a second, as
    // a trickle of single transfers goes idle after each.
    if (trim_due && running_ == 0 && Clock::now() - last_trim >= kTrimInterval) {
      malloc_trim(0);
      last_trim = Clock::now();
      trim_due = false;
    }
    curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
  }
}

bool TransferEngine::look_at(Transfer& t) {
  ArchiveNames& names = ArchiveNames::instance();
  switch (t.state.load()) {
    case Transfer::State::waiting:
      return true;
    case Transfer::State::failed:
      names.leave(t.path, t.number);
      return false;
    case Transfer::State::finished:
      switch (names.final_report(t.path, t.number, t.url)) {
        case ArchiveNames::Final::wait:
          return true;
        case ArchiveNames::Final::report:
          if (t.progress) t.progress(t.number, t.total.load(std::memory_order_relaxed), 100, t.last_elapsed + 50);
          break;
        case ArchiveNames::Final::drop:
          break;
      }
      names.leave(t.path, t.number);
      return false;
    case Transfer::State::running:
      break;
  }
  std::int64_t received = t.received.load(std::memory_order_acquire);
  std::int64_t total = t.total.load(std::memory_order_relaxed);
  // A whole body is not yet an archive in place: 100 % waits for the final
  // report, after the rename.
  if (received > 0 && received > t.last_seen && received < total) {
    if (t.progress)
      t.progress(t.number, total, static_cast<std::int32_t>(received * 100 / total), elapsed_since(t.started));
    t.last_seen = received;
    t.last_elapsed = elapsed_since(t.started);
  }
  return true;
}

void TransferEngine::run_clock() {
  std::vector<std::shared_ptr<Transfer>> looking;
  for (;;) {
    {
      std::unique_lock lock(clock_mutex_);
      clock_wake_.wait(lock, [&] { return !watched_.empty() || !looking.empty(); });
      looking.insert(looking.end(), watched_.begin(), watched_.end());
      watched_.clear();
    }
    auto pass = Clock::now();
    auto settled = std::erase_if(looking, [](const std::shared_ptr<Transfer>& t) { return !look_at(*t); });
    unsettled_.fetch_sub(static_cast<std::int64_t>(settled));
    // A pass that overran its interval pauses at least as long as it took,
    // so that reports never take more than half of the clock's time.
    auto now = Clock::now();
    std::this_thread::sleep_until(std::max(pass + kReportInterval, now + (now - pass)));
  }
}

}  // namespace quill::downloads
