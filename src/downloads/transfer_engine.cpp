#include "downloads/transfer_engine.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>
#include <string_view>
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
// Threads that flush complete archives, each taking all that are waiting
// and flushing them together. A flush per file waited for the disk (about
// 7 ms for a 16 KiB file on the development machine's virtual disk, one at
// a time, 0.2 ms a file with sixteen threads at once); one flush for all
// the archives that came while the last one ran keeps up with 10,000
// archives a second there. A second thread starts the next flush while the
// first renames.
constexpr int kCommitters = 2;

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

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// What identifies the version of the archive an answer carries.
std::string validator_of(const Transfer::Answer& answer) {
  return answer.etag.empty() ? answer.last_modified : answer.etag;
}

struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t complete = 0;
};

// "bytes <first>-<last>/<complete>", the complete length known.
std::optional<ContentRange> content_range(std::string_view text) {
  text = trimmed(text);
  if (!text.starts_with("bytes ")) return std::nullopt;
  ContentRange range;
  long long first = 0, last = 0, complete = 0;
  int used = 0;
  std::string copy(text.substr(6));
  if (std::sscanf(copy.c_str(), "%lld-%lld/%lld%n", &first, &last, &complete, &used) != 3 ||
      static_cast<std::size_t>(used) != copy.size() || first < 0 || last < first || complete <= last)
    return std::nullopt;
  range.first = first;
  range.last = last;
  range.complete = complete;
  return range;
}

TryOutcome bad_response(std::string detail) { return {FailureReason::bad_response, false, false, std::move(detail)}; }

std::string detail_text(const Transfer& t, const TryOutcome& outcome) {
  return outcome.detail + "\n" + t.url + "\n" + "尝试 " + std::to_string(t.tries) + "/" + std::to_string(kMostTries);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  // Each response of the try (a redirect, the answer) starts afresh.
  if (line.starts_with("HTTP/")) {
    t.answer = {};
    return bytes;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  std::string name = lower(trimmed(line.substr(0, colon)));
  std::string value(trimmed(line.substr(colon + 1)));
  if (name == "etag") {
    t.answer.etag = value;
  } else if (name == "last-modified") {
    t.answer.last_modified = value;
  } else if (name == "content-range") {
    t.answer.content_range = value;
  } else if (name == "retry-after") {
    t.answer.retry_after = value;
  }
  return bytes;
}

// Transfer thread: the first piece of the body decides whether it is kept,
// and where in the part file it goes.
bool accept(Transfer& t) {
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const std::string validator = validator_of(t.answer);
  std::int64_t begin = 0;
  std::int64_t total = length;
  if (status == 416 && t.offset > 0) {
    t.start_over = true;  // the part file is longer than the archive now
    return false;
  }
  // An error page saved as the archive would read as a finished book.
  if (status < 200 || status > 299) {
    t.failure = outcome_of_status(status);
    return false;
  }
  if (status == 206) {
    // Only the range asked for, of the version the part file holds, is
    // appended; anything else starts over and is never spliced in.
    auto range = content_range(t.answer.content_range);
    bool fits = range && range->first == t.offset && range->last + 1 == range->complete &&
                length == range->complete - range->first &&
                (t.offset == 0 || validator.empty() || validator == t.validator);
    if (!fits) {
      if (t.offset > 0) {
        t.start_over = true;
        return false;
      }
      t.failure = bad_response("HTTP 206, Content-Range \"" + t.answer.content_range + "\"");
      return false;
    }
    begin = range->first;
    total = range->complete;
  } else if (length <= 0) {
    t.failure = bad_response("HTTP " + std::to_string(status) + ", no Content-Length");
    return false;
  }
  if (!ArchiveFile::folder_exists(t.folder)) {
    t.failure = {FailureReason::folder_missing, false, false, "no folder " + t.folder};
    return false;
  }
  int error = 0;
  if (!t.file.open(begin, t.url, validator, error)) {
    t.failure = outcome_of_write_error(error);
    return false;
  }
  t.offset = begin;
  t.accepted = true;
  ++t.host->accepted;
  t.host->window.accepted(TransferEngine::instance().connection_limit());
  bool restarting = begin == 0 && t.received.load(std::memory_order_relaxed) > 0;
  t.total.store(total, std::memory_order_relaxed);
  // Release: the clock that sees these bytes also sees `total` and `started`.
  t.received.store(begin, std::memory_order_release);
  if (restarting) t.restarts.fetch_add(1, std::memory_order_release);
  return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!t.accepted && !accept(t)) return 0;  // ends the try
  // libcurl hands over no more than Content-Length of a plain body; the cap
  // keeps the file and the count within the announced length regardless.
  std::int64_t received = t.received.load(std::memory_order_relaxed);
  std::int64_t room = t.total.load(std::memory_order_relaxed) - received;
  auto keep = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(bytes)));
  int error = 0;
  if (keep > 0 && !t.file.write(data, keep, error)) {
    t.failure = outcome_of_write_error(error);
    return 0;
  }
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
  // A receive that brings nothing for the time-out ends the try.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  if (t.offset > 0) {
    // The rest of the archive, only if it is still the version we hold.
    std::string from = std::to_string(t.offset) + "-";
    ok = ok && curl_easy_setopt(e, CURLOPT_RANGE, from.c_str()) == CURLE_OK;
    t.request_headers.reset(curl_slist_append(nullptr, ("If-Range: " + t.validator).c_str()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.request_headers.get());
  }
  return ok;
}

}  // namespace

std::string host_key(const std::string& url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return lower(url);
  return lower(url.substr(0, url.find_first_of("/?#", scheme + 3)));
}

void Transfer::set_status(TaskStatus next) {
  std::lock_guard lock(status_mutex);
  status = std::move(next);
  status_version.fetch_add(1, std::memory_order_release);
}

TransferEngine& TransferEngine::instance() {
  // Never destroyed: detached threads use it until the process ends.
  static TransferEngine* engine = new TransferEngine();
  return *engine;
}

TransferEngine::TransferEngine() {
  chosen_limit_ = fitting_limit();
  limit_.store(chosen_limit_);
  if (!libcurl_ready()) return;  // no multi handle: every transfer fails silently
  multi_.reset(curl_multi_init());
  try {
    std::thread([this] { run_transfers(); }).detach();
    std::thread([this] { run_clock(); }).detach();
    for (int i = 0; i < kCommitters; ++i) std::thread([this] { run_committer(); }).detach();
  } catch (const std::system_error&) {
    multi_.reset();  // no threads: every transfer fails silently
  }
}

void TransferEngine::set_connection_limit(int limit) {
  limit_.store(limit > 0 ? limit : chosen_limit_);
  if (multi_) curl_multi_wakeup(multi_.get());
}

void TransferEngine::set_back_off(BackOff back_off) {
  std::lock_guard lock(pending_mutex_);
  back_off_ = back_off;
}

void TransferEngine::start(std::shared_ptr<Transfer> transfer) {
  if (!multi_) return;
  unsettled_.fetch_add(1);
  {
    std::lock_guard lock(clock_mutex_);
    watched_.push_back(transfer);
  }
  clock_wake_.notify_one();
  bool first = false;
  {
    std::lock_guard lock(pending_mutex_);
    first = pending_.empty();
    pending_.push_back(std::move(transfer));
  }
  // Only the first of the waiting transfers wakes the transfer thread, which
  // takes them all. A wake for each would let the woken thread take the CPU
  // from every caller, who holds the registration lock meanwhile.
  if (first) curl_multi_wakeup(multi_.get());
}

void TransferEngine::take_new() {
  std::vector<std::shared_ptr<Transfer>> fresh;
  {
    std::lock_guard lock(pending_mutex_);
    fresh.swap(pending_);
  }
  for (auto& t : fresh) {
    if (!ArchiveFile::usable_name(t->file_name)) {
      t->set_status({TaskState::failed, FailureReason::name_unusable, 0, kMostTries, 0,
                     "file name \"" + t->file_name + "\"\n" + t->url});
      t->state.store(Transfer::State::failed);
      continue;
    }
    auto [held, first] = files_.try_emplace(t->file.part_path());
    if (first) {
      enqueue(t);
    } else {
      held->second.push_back(std::move(t));  // after the transfer that writes that file now
    }
  }
}

void TransferEngine::enqueue(const std::shared_ptr<Transfer>& t) {
  Host& host = hosts_[t->host_key];
  t->host = &host;
  // Retries go back among the waiting ones in call order.
  if (host.queue.empty() || host.queue.back()->number < t->number) {
    host.queue.push_back(t);
  } else {
    auto at = std::lower_bound(host.queue.begin(), host.queue.end(), t->number,
                               [](const std::shared_ptr<Transfer>& q, std::int32_t n) { return q->number < n; });
    host.queue.insert(at, t);
  }
}

void TransferEngine::wake_retries() {
  auto now = Clock::now();
  while (!retries_.empty() && retries_.begin()->first <= now) {
    enqueue(retries_.begin()->second);
    retries_.erase(retries_.begin());
  }
}

void TransferEngine::start_queued() {
  int limit = limit_.load();
  if (limit != applied_limit_) {
    // Idle kept-alive connections count too: sockets never exceed the limit.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(limit));
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(limit));
    applied_limit_ = limit;
  }
  // An archive waiting for its flush holds a file but no socket: half a
  // running try.
  while (running_ + (committing_ + 1) / 2 < limit) {
    // The earliest waiting transfer of a host with room.
    Host* next = nullptr;
    for (auto& [key, host] : hosts_) {
      if (host.queue.empty() || !host.window.has_room(host.running)) continue;
      if (next == nullptr || host.queue.front()->number < next->queue.front()->number) next = &host;
    }
    if (next == nullptr) break;
    std::shared_ptr<Transfer> t = std::move(next->queue.front());
    next->queue.pop_front();
    begin_try(t);
  }
  running_count_.store(running_);
}

void TransferEngine::begin_try(const std::shared_ptr<Transfer>& t) {
  ++t->tries;
  tries_.fetch_add(1);
  t->try_started = Clock::now();
  if (t->tries == 1) t->started = t->try_started;
  t->accepted = false;
  t->start_over = false;
  t->failure = {};
  t->answer = {};
  ArchiveFile::Resume resume = t->file.resumable(t->url);
  t->offset = resume.offset;
  t->validator = resume.validator;
  if (!set_up(*t) || curl_multi_add_handle(multi_.get(), t->easy.get()) != CURLM_OK) {
    t->easy.reset();
    t->request_headers.reset();
    retry_or_fail(t, bad_response("the request could not be made"));
    return;
  }
  trying_.emplace(t->easy.get(), t);
  ++running_;
  ++t->host->running;
  t->state.store(Transfer::State::running);
  t->set_status({TaskState::downloading, FailureReason::none, t->tries, kMostTries, 0, {}});
}

void TransferEngine::end_try(CURL* easy, CURLcode result) {
  auto found = trying_.find(easy);
  if (found == trying_.end()) return;
  std::shared_ptr<Transfer> t = std::move(found->second);
  trying_.erase(found);
  curl_multi_remove_handle(multi_.get(), easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  t->easy.reset();
  t->request_headers.reset();
  --running_;
  Host& host = *t->host;
  --host.running;
  if (t->accepted) --host.accepted;

  // A 416 comes without a body: the part file is longer than the archive.
  if (!t->accepted && status == 416 && t->offset > 0) t->start_over = true;
  if (t->start_over) {
    // The answer did not fit what the part file holds: drop it and ask for
    // the whole archive at once.
    t->file.forget();
    if (t->tries < kMostTries) {
      enqueue(t);
      return;
    }
    retry_or_fail(t, bad_response("HTTP " + std::to_string(status) + ", the range asked for did not come"));
    return;
  }
  std::int64_t received = t->received.load(std::memory_order_relaxed);
  std::int64_t total = t->total.load(std::memory_order_relaxed);
  if (t->failure.reason != FailureReason::none) {
    retry_or_fail(t, t->failure);
  } else if (result != CURLE_OK) {
    retry_or_fail(t, outcome_of_curl(result));
  } else if (!t->accepted) {
    // No body came: an empty answer.
    retry_or_fail(t, status >= 200 && status <= 299
                         ? bad_response("HTTP " + std::to_string(status) + ", no Content-Length")
                         : outcome_of_status(status));
  } else if (received != total) {
    retry_or_fail(t, {FailureReason::connection_cut, true, false,
                      "cut at " + std::to_string(received) + " of " + std::to_string(total) + " bytes"});
  } else {
    host.window.completed(limit_.load());
    ++committing_;
    {
      std::lock_guard lock(commit_mutex_);
      to_commit_.push_back(std::move(t));
    }
    commit_wake_.notify_one();
  }
}

void TransferEngine::retry_or_fail(const std::shared_ptr<Transfer>& t, const TryOutcome& outcome) {
  t->file.close();
  if (outcome.host_refused) {
    refusals_.fetch_add(1);
    t->host->window.refused(t->try_started, t->host->accepted);
  }
  if (outcome.transient && t->tries < kMostTries) {
    std::optional<std::int64_t> asked;
    if (!t->answer.retry_after.empty()) {
      // One that does not parse waits as long as the cap.
      asked = retry_after_seconds(t->answer.retry_after, static_cast<std::int64_t>(std::time(nullptr)))
                  .value_or(std::int64_t{86400});
    }
    BackOff back_off;
    {
      std::lock_guard lock(pending_mutex_);
      back_off = back_off_;
    }
    double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(jitter_);
    auto wait = retry_delay(back_off, t->tries + 1, jitter, asked);
    t->set_status({TaskState::retrying, outcome.reason, t->tries + 1, kMostTries,
                   static_cast<std::int32_t>(wait.count()), detail_text(*t, outcome)});
    retries_.emplace(Clock::now() + wait, t);
    return;
  }
  t->set_status({TaskState::failed, outcome.reason, t->tries, kMostTries, 0, detail_text(*t, outcome)});
  t->state.store(Transfer::State::failed);
  release_file(*t);
}

void TransferEngine::release_file(const Transfer& t) {
  auto held = files_.find(t.file.part_path());
  if (held == files_.end()) return;
  if (held->second.empty()) {
    files_.erase(held);
    return;
  }
  std::shared_ptr<Transfer> next = std::move(held->second.front());
  held->second.pop_front();
  enqueue(next);
}

void TransferEngine::run_committer() {
  for (;;) {
    std::deque<std::shared_ptr<Transfer>> batch;
    {
      std::unique_lock lock(commit_mutex_);
      commit_wake_.wait(lock, [&] { return !to_commit_.empty(); });
      batch.swap(to_commit_);
    }
    std::vector<ArchiveFile*> files;
    files.reserve(batch.size());
    for (const auto& t : batch) files.push_back(&t->file);
    std::vector<int> errors = ArchiveFile::flush_together(files);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      Transfer& t = *batch[i];
      int error = errors[i];
      bool placed = error == 0 && ArchiveNames::instance().commit(t.file, t.number, t.url, error);
      errors[i] = placed ? 0 : error;
    }
    {
      std::lock_guard lock(commit_mutex_);
      for (std::size_t i = 0; i < batch.size(); ++i) committed_.emplace_back(std::move(batch[i]), errors[i]);
    }
    curl_multi_wakeup(multi_.get());
  }
}

void TransferEngine::take_committed() {
  std::vector<std::pair<std::shared_ptr<Transfer>, int>> done;
  {
    std::lock_guard lock(commit_mutex_);
    done.swap(committed_);
  }
  committing_ -= static_cast<int>(done.size());
  for (auto& [t, error] : done) {
    if (error == 0) {
      t->state.store(Transfer::State::finished);
      release_file(*t);
    } else {
      retry_or_fail(t, outcome_of_write_error(error));
    }
  }
}

void TransferEngine::run_transfers() {
  bool trim_due = false;
  auto last_trim = Clock::time_point{};
  for (;;) {
    take_new();
    take_committed();
    wake_retries();
    start_queued();
    int active = 0;
    curl_multi_perform(multi_.get(), &active);
    int left = 0;
    bool ended = false;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg == CURLMSG_DONE) {
        end_try(message->easy_handle, message->data.result);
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
    int wait_ms = 1000;
    if (!retries_.empty()) {
      auto until = std::chrono::duration_cast<std::chrono::milliseconds>(retries_.begin()->first - Clock::now());
      wait_ms = static_cast<int>(std::clamp<std::int64_t>(until.count() + 1, 0, wait_ms));
    }
    curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr);
  }
}

bool TransferEngine::look_at(Transfer& t) {
  ArchiveNames& names = ArchiveNames::instance();
  Transfer::State state = t.state.load();
  // A change of state is told once; a failure's status is written before
  // its state, so it is told before the transfer is let go.
  std::uint32_t version = t.status_version.load(std::memory_order_acquire);
  if (version != t.reported_version) {
    t.reported_version = version;
    TaskStatus status;
    {
      std::lock_guard lock(t.status_mutex);
      status = t.status;
    }
    if (t.on_state) t.on_state(t.number, status);
  }
  switch (state) {
    case Transfer::State::waiting:
      return true;
    case Transfer::State::failed:
      names.leave(t.path, t.number);
      return false;
    case Transfer::State::finished:
      switch (names.final_report(t.path, t.number, t.url)) {
        case ArchiveNames::Final::wait:
          return true;
        case ArchiveNames::Final::report: {
          if (t.progress) t.progress(t.number, t.total.load(std::memory_order_relaxed), 100, t.last_elapsed + 50);
          TaskStatus complete;
          {
            std::lock_guard lock(t.status_mutex);
            complete = t.status;
          }
          complete.state = TaskState::complete;
          complete.reason = FailureReason::none;
          complete.detail.clear();
          if (t.on_state) t.on_state(t.number, complete);
          break;
        }
        case ArchiveNames::Final::drop:
          break;
      }
      names.leave(t.path, t.number);
      return false;
    case Transfer::State::running:
      break;
  }
  std::int32_t restarts = t.restarts.load(std::memory_order_acquire);
  if (restarts != t.seen_restarts) {
    t.seen_restarts = restarts;
    t.last_seen = 0;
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
