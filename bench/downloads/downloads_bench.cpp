// Batches of ticked books through the real program's window (offscreen):
// each iteration clicks "一键下载" and runs the event loop until the batch has
// ended (the dispatcher done, every worker and transfer settled). Each case
// runs side by side with `curl --parallel --parallel-max 300` fetching the
// same URLs into files, in the same run. Select cases with
// --benchmark_filter (e.g. 'B_' for case b only):
//   A_  300 books of 512 KiB from the demo mirror; 7 repetitions,
//       interleaved at random with curl's, medians compared. The same
//       again from nginx, unpaced (BM_A_*Nginx): one event-driven process
//       in place of the demo mirror's 64 threads, which on a small machine
//       take the CPU from the program's UI thread.
//   B_  2,000 books of 64 KiB from nginx, each archive paced to about 2 s.
//   C_  10,000 books of 16 KiB from nginx; an archive this small fits in
//       the first second's allowance of the pacing, so it comes at once.
//       7 repetitions, interleaved with curl's, medians compared.
//   D_  a soak: 10 batches of 300 (case A's catalogue), no peer.
//   E_  2,000 books of 20 KiB from nginx allowing 16 connections per
//       address (limit_conn, answered 503 with "Retry-After: 1"), each
//       archive paced to about 0.25 s; curl runs with --retry 8
//       --retry-all-errors.
//   F_  2,000 books of 64 KiB from the demo mirror, 10 % of whose archives
//       fail their first request (half cut half way, half 500); curl as in E.
// --connection_limit=N runs the program with that many transfers at once
// instead of the limit it chooses (to measure the choice); --no_flush puts
// archives in place without flushing them to disk first (to measure what
// the flush costs); --timeline prints where each batch stands every 100 ms.
// The catalogue sites and nginx run as processes of their own, started here
// with their own configuration on free loopback ports, so that the memory
// and files counted are the program's. The program's open-file limit is
// pinned at 1024 (soft and hard), as on a desktop. Reported per case:
// fraction completed, time against curl, peak open files, peak resident
// memory, the UI thread's longest stall, and the latency from an archive's
// completion on disk (its rename into place: the file's change time) to its
// row's first paint at 100 %.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include "app/startup.h"
#include "catalogue/catalogue_scraper.h"
#include "downloads/dispatcher.h"
#include "downloads/download_file.h"
#include "downloads/download_worker.h"
#include "downloads/task_list.h"
#include "platform/codepage.h"
#include "platform/toolkit.h"
#include "presentation/download_item_painter.h"
#include "support/ratio_reporter.h"
#include "text/text_extraction.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr long kOpenFiles = 1024;
constexpr const char* kCurlParallel = "300";

// Where the archives come from: the demo site itself (flaky: 10 % of first
// requests fail), or nginx paced or not, or paced and limiting connections.
enum class Mirror { demo, demo_flaky, nginx_paced, nginx_unpaced, nginx_limited };

struct Case {
  const char* name;
  int books;
  int books_per_page;
  std::size_t archive;
  Mirror mirror;
  // Filled by prepare(): the catalogue site and the archive URLs.
  pid_t site = -1;
  std::string site_base;
  std::vector<std::string> urls;
};

Case case_a{"a", 300, 20, 512 * 1024, Mirror::demo, -1, {}, {}};
Case case_a_nginx{"a, nginx", 300, 20, 512 * 1024, Mirror::nginx_unpaced, -1, {}, {}};
Case case_b{"b", 2000, 100, 64 * 1024, Mirror::nginx_paced, -1, {}, {}};
Case case_c{"c", 10000, 100, 16 * 1024, Mirror::nginx_paced, -1, {}, {}};
Case case_e{"e", 2000, 100, 20 * 1024, Mirror::nginx_limited, -1, {}, {}};
Case case_f{"f", 2000, 100, 64 * 1024, Mirror::demo_flaky, -1, {}, {}};

std::string work_folder;
pid_t nginx = -1;
std::string nginx_base;            // paced
std::string nginx_unpaced_base;    // the same files at full speed
std::string nginx_limited_base;    // 16 connections per address, then 503
std::string nginx_limited_log;     // its access log: one status a line
const Case* shown_case = nullptr;  // whose catalogue the window lists
bool timeline = false;             // --timeline: a line every 100 ms of a batch

// What one batch of the program showed.
struct BatchFigures {
  double seconds = 0;
  double complete = 0;  // fraction of rows at 100 % over a file of the right size
  long peak_files = 0;
  double peak_rss_mib = 0;
  double stall_ms = 0;
  double stall_runnable_ms = 0;  // the same less the time it waited for a CPU
  double latency_median_ms = 0;
  double latency_max_ms = 0;
  long requests = 0;      // seen by the limiting nginx
  long refused = 0;       // of them answered 503
  double cpu_user_s = 0;  // the whole process's CPU time during the batch
  double cpu_system_s = 0;
};
std::map<std::string, BatchFigures> worst;  // per case: the worst figures seen
// curl's side of cases e and f: the fraction it completed and what it was
// refused, worst seen.
std::map<std::string, BatchFigures> curl_worst;
std::vector<std::string> soak_lines;

// Each case's archives lie in a folder of their own under nginx's root
// (named by the case's letter): the demo sites number their books alike, so
// shared folders would let one case's archives overwrite another's.
std::string nginx_folder(const Case& c) { return std::string("/") + c.name[0]; }

std::string mirror_base(const Case& c) {
  switch (c.mirror) {
    case Mirror::demo:
    case Mirror::demo_flaky:
      return c.site_base;
    case Mirror::nginx_paced:
      return nginx_base + nginx_folder(c);
    case Mirror::nginx_limited:
      return nginx_limited_base + nginx_folder(c);
    case Mirror::nginx_unpaced:
      break;
  }
  return nginx_unpaced_base + nginx_folder(c);
}

// ---- processes ----------------------------------------------------------

pid_t spawn(const std::vector<std::string>& args, int stdout_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts quill_demo_site on a free port serving `pages` pages of
// `books_per_page` books and archives of `size` bytes; reads its port.
pid_t start_demo_site(int pages, int books_per_page, std::size_t size, int flaky_percent, std::string& base) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = spawn({QUILL_DEMO_SITE, "--port", "0", "--pages", std::to_string(pages), "--books",
                     std::to_string(books_per_page), "--min-size", std::to_string(size), "--max-size",
                     std::to_string(size), "--flaky", std::to_string(flaky_percent)},
                    out[1]);
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  if (pid <= 0 || colon == std::string::npos) return -1;
  int port = std::atoi(line.c_str() + colon + 1);
  base = "http://127.0.0.1:" + std::to_string(port);
  return port > 0 ? pid : -1;
}

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

bool accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

// nginx from Debian, one process, its own configuration and folders. On
// nginx_base each response is paced to 21 KiB a second after a first
// second's worth sent at once (64 KiB in about 2 s); nginx_unpaced_base
// serves the same files at full speed; nginx_limited_base paces them to
// 16 KiB a second after the first second's worth (20 KiB in about 0.25 s)
// and serves 16 requests of one address at once, refusing more with 503 and
// "Retry-After: 1" (limit_conn, as mirrors set it).
pid_t start_nginx() {
  const std::string dir = work_folder + "/nginx";
  fs::create_directories(dir + "/temp");
  int port = free_port();
  int unpaced_port = free_port();
  int limited_port = free_port();
  nginx_limited_log = dir + "/limited.log";
  {
    std::ofstream conf(dir + "/nginx.conf");
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\nworker_rlimit_nofile 16384;\n"
         << "error_log " << dir << "/error.log;\npid " << dir << "/nginx.pid;\n"
         << "events { worker_connections 8192; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 1000000;\n"
         << "  client_body_temp_path " << dir << "/temp/body;\n  proxy_temp_path " << dir << "/temp/proxy;\n"
         << "  fastcgi_temp_path " << dir << "/temp/fastcgi;\n  uwsgi_temp_path " << dir << "/temp/uwsgi;\n"
         << "  scgi_temp_path " << dir << "/temp/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << port << " backlog=4096;\n    root " << dir << "/root;\n"
         << "    location / { limit_rate 21k; }\n  }\n"
         << "  server {\n    listen 127.0.0.1:" << unpaced_port << " backlog=4096;\n    root " << dir << "/root;\n  }\n"
         << "  limit_conn_zone $binary_remote_addr zone=per_address:1m;\n  log_format status_only '$status';\n"
         << "  server {\n    listen 127.0.0.1:" << limited_port << " backlog=4096;\n    root " << dir << "/root;\n"
         << "    access_log " << nginx_limited_log << " status_only;\n"
         << "    limit_conn per_address 16;\n    limit_conn_status 503;\n    add_header Retry-After 1 always;\n"
         << "    location / { limit_rate 16k; }\n  }\n}\n";
  }
  pid_t pid = spawn({"nginx", "-p", dir, "-c", dir + "/nginx.conf"});
  for (int i = 0; i < 500 && pid > 0 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  nginx_base = "http://127.0.0.1:" + std::to_string(port);
  nginx_unpaced_base = "http://127.0.0.1:" + std::to_string(unpaced_port);
  nginx_limited_base = "http://127.0.0.1:" + std::to_string(limited_port);
  return accepts(port) && accepts(unpaced_port) && accepts(limited_port) ? pid : -1;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// ---- measurements -------------------------------------------------------

long count_entries(const char* folder) {
  long count = 0;
  if (DIR* dir = opendir(folder)) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count - 2;
}
long open_files() { return count_entries("/proc/self/fd") - 1; }
long thread_count() { return count_entries("/proc/self/task"); }

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
double status_mib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
  }
  return 0;
}
// Time the calling thread has spent runnable, waiting for a CPU.
double cpu_wait_ms() {
  std::ifstream in("/proc/thread-self/schedstat");
  double running = 0;
  double waiting = 0;
  in >> running >> waiting;
  return waiting / 1e6;
}

// Requests the limiting nginx has logged so far, and how many it refused.
// Its log is written as requests end, a moment after a batch.
void limited_counts(long& requests, long& refused) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  requests = 0;
  refused = 0;
  std::ifstream in(nginx_limited_log);
  std::string line;
  while (std::getline(in, line)) {
    ++requests;
    refused += line == "503" ? 1 : 0;
  }
}

// Starts a new peak resident memory (VmHWM) from the present size.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Counts this process's open files every 5 ms while it lives.
class FileSampler final {
 public:
  FileSampler()
      : thread_([this] {
          while (!stop_.load()) {
            peak_ = std::max(peak_.load(), open_files());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~FileSampler() {
    stop_ = true;
    thread_.join();
  }
  long peak() const { return peak_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

// When a file was last changed (its rename into place, for an archive),
// on the system clock; the kernel's coarse clock, a few ms fine.
std::chrono::system_clock::time_point changed_at(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return std::chrono::system_clock::time_point(std::chrono::seconds(info.st_ctim.tv_sec) +
                                               std::chrono::nanoseconds(info.st_ctim.tv_nsec));
}

// The row painter, wrapped to note when each row is first painted at 100 %.
std::mutex full_mutex;
std::unordered_map<int, std::chrono::system_clock::time_point> full_rows;
std::atomic<bool> noting{false};
void noting_painter(quill::win::HWND list_box, int row, bool selected) {
  if (noting.load()) {
    bool full = false;
    {
      std::lock_guard lock(quill::task_list_lock);
      full = static_cast<std::size_t>(row) < quill::download_tasks.size() && quill::download_tasks[row].percent == 100;
    }
    if (full) {
      std::lock_guard lock(full_mutex);
      full_rows.try_emplace(row, std::chrono::system_clock::now());
    }
  }
  quill::presentation::paint_download_item(list_box, row, selected);
}

// ---- the two sides ------------------------------------------------------

// Empties the folder a side writes to, and writes back what the last run
// left in the page cache (untimed), so that neither side pays for the
// other's data: the program flushes its archives before they take their
// names, which would otherwise write curl's as well.
void clear_folder(const std::string& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder, ignored);
  sync();
}

// Lists the case's catalogue in the window, every row ticked (untimed).
void show_catalogue(const Case& c) {
  if (shown_case == &c) return;
  std::thread scraper([&] { quill::scrape_catalogue(c.site_base); });
  while (!quill::catalogue_run_in_progress()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (quill::catalogue_run_in_progress()) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  scraper.join();
  QCoreApplication::processEvents();
  for (int row = 0; row < c.books; ++row) quill::toolkit::set_tick_state("列表", row, 1);
  quill::downloads::set_mirror_base(mirror_base(c));
  shown_case = &c;
}

// Starts the case's catalogue site, lists it once to learn the archive
// URLs, and for nginx writes the archives into its root.
bool prepare(Case& c) {
  if (!c.urls.empty()) return true;
  c.site = start_demo_site(c.books / c.books_per_page, c.books_per_page, c.archive,
                           c.mirror == Mirror::demo_flaky ? 10 : 0, c.site_base);
  if (c.site <= 0) return false;
  shown_case = nullptr;
  show_catalogue(c);
  if (quill::toolkit::list_view_count("列表") < c.books) return false;
  std::mt19937 random(42);
  std::string body(c.archive, '\0');
  const std::string archives = work_folder + "/nginx/root" + nginx_folder(c) + "/file/";
  const bool from_nginx = c.mirror != Mirror::demo && c.mirror != Mirror::demo_flaky;
  if (from_nginx) fs::create_directories(archives);
  for (int row = 0; row < c.books; ++row) {
    std::string id = quill::text_between(quill::toolkit::cell_text("列表", row, 4), "com/", ".html");
    if (from_nginx) {
      for (auto& b : body) b = static_cast<char>(random());
      std::ofstream(archives + id + "_1.rar", std::ios::binary) << body;
    }
    c.urls.push_back(mirror_base(c) + "/file/" + id + "_1.rar");
  }
  return true;
}

bool batch_ended(std::size_t first, std::size_t books) {
  if (!quill::batch_lock.try_lock()) return false;
  quill::batch_lock.unlock();
  if (quill::active_workers.load() != 0 || quill::downloads::unsettled_transfers() != 0) return false;
  std::lock_guard lock(quill::task_list_lock);
  return quill::download_tasks.size() >= first + books;
}

// Where a batch stands, for --timeline: rows registered, rows at 100 %,
// workers alive and transfers not yet settled.
void print_timeline_line(std::size_t first, double ms) {
  std::size_t registered = 0;
  std::size_t full = 0;
  {
    std::lock_guard lock(quill::task_list_lock);
    registered = quill::download_tasks.size() - first;
    for (std::size_t i = first; i < quill::download_tasks.size(); ++i) full += quill::download_tasks[i].percent == 100;
  }
  std::fprintf(stderr, "%6.0f ms: registered %5zu, at 100%% %5zu, workers %d, unsettled %ld\n", ms, registered, full,
               quill::active_workers.load(), static_cast<long>(quill::downloads::unsettled_transfers()));
}

// With PERF_CTL_FIFO set to perf's control fifo (perf record --delay=-1
// --control=fifo:PATH), perf samples the batches only, not their set-up.
void tell_perf(const char* command) {
  static std::FILE* fifo = std::getenv("PERF_CTL_FIFO") ? std::fopen(std::getenv("PERF_CTL_FIFO"), "w") : nullptr;
  if (fifo == nullptr) return;
  std::fputs(command, fifo);
  std::fflush(fifo);
}

double cpu_seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

BatchFigures run_batch(const Case& c) {
  BatchFigures figures;
  const std::string folder = work_folder + "/program/";
  clear_folder(folder);
  quill::downloads::set_download_folder(folder);
  show_catalogue(c);
  auto* button = qobject_cast<QAbstractButton*>(quill::app::installed_toolkit()->widget("按钮2"));
  std::size_t first = 0;
  {
    std::lock_guard lock(quill::task_list_lock);
    first = quill::download_tasks.size();
  }
  {
    std::lock_guard lock(full_mutex);
    full_rows.clear();
  }
  long requests_before = 0;
  long refused_before = 0;
  limited_counts(requests_before, refused_before);
  reset_peak_rss();
  FileSampler files;
  noting = true;

  QEventLoop loop;
  // The event loop's stalls: the longest gap between two runs of a 1 ms
  // timer, less its interval; and the same gap less the time the UI thread
  // spent runnable but waiting for a CPU (a shared machine's share).
  QTimer heartbeat;
  auto last_beat = Clock::now();
  double last_wait = cpu_wait_ms();
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    auto now = Clock::now();
    double wait = cpu_wait_ms();
    double gap = Millis(now - last_beat).count() - 1.0;
    figures.stall_ms = std::max(figures.stall_ms, gap);
    figures.stall_runnable_ms = std::max(figures.stall_runnable_ms, gap - (wait - last_wait));
    last_beat = now;
    last_wait = wait;
  });
  rusage usage_before{};
  getrusage(RUSAGE_SELF, &usage_before);
  tell_perf("enable\n");
  auto start = Clock::now();
  button->click();
  // The end is watched off the UI thread, so that the locks it takes do not
  // weigh on the UI thread's figures.
  std::thread watcher([&] {
    auto next_line = Clock::now();
    while (!batch_ended(first, static_cast<std::size_t>(c.books))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (timeline && Clock::now() >= next_line) {
        next_line += std::chrono::milliseconds(100);
        print_timeline_line(first, Millis(Clock::now() - start).count());
      }
    }
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  heartbeat.start(1);
  last_beat = Clock::now();
  last_wait = cpu_wait_ms();
  loop.exec();
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  tell_perf("disable\n");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  figures.cpu_user_s = cpu_seconds(usage.ru_utime) - cpu_seconds(usage_before.ru_utime);
  figures.cpu_system_s = cpu_seconds(usage.ru_stime) - cpu_seconds(usage_before.ru_stime);
  watcher.join();
  noting = false;
  figures.peak_files = files.peak();
  figures.peak_rss_mib = status_mib("VmHWM");
  limited_counts(figures.requests, figures.refused);
  figures.requests -= requests_before;
  figures.refused -= refused_before;

  std::vector<double> latencies;
  int complete = 0;
  std::lock_guard full_lock(full_mutex);
  for (std::size_t row = first; row < first + static_cast<std::size_t>(c.books); ++row) {
    std::string name;
    bool full = false;
    {
      std::lock_guard lock(quill::task_list_lock);
      name = quill::platform::gbk_to_utf8(quill::download_tasks[row].title) + ".rar";
      full = quill::download_tasks[row].percent == 100;
    }
    std::error_code error;
    if (full && fs::file_size(folder + name, error) == c.archive && !error) ++complete;
    auto painted = full_rows.find(static_cast<int>(row));
    if (full && painted != full_rows.end())
      latencies.push_back(std::max(0.0, Millis(painted->second - changed_at(folder + name)).count()));
  }
  figures.complete = static_cast<double>(complete) / c.books;
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    figures.latency_median_ms = latencies[latencies.size() / 2];
    figures.latency_max_ms = latencies.back();
  }
  return figures;
}

double run_curl(const Case& c, bool& ok, double& cpu_user_s, double& cpu_system_s) {
  const std::string folder = work_folder + "/curl/";
  const std::string config = work_folder + "/curl.config";
  clear_folder(folder);
  {
    std::ofstream out(config);
    for (std::size_t i = 0; i < c.urls.size(); ++i) {
      out << "url = \"" << c.urls[i] << "\"\noutput = \"" << folder << i << ".rar\"\n";
    }
  }
  // Against a limiting or flaky mirror curl gets its own retries, as a
  // user would give it.
  const bool retries = c.mirror == Mirror::nginx_limited || c.mirror == Mirror::demo_flaky;
  std::vector<std::string> args = {"curl", "--parallel", "--parallel-max", kCurlParallel, "--no-progress-meter", "-f"};
  if (retries) args.insert(args.end(), {"--retry", "8", "--retry-all-errors"});
  args.insert(args.end(), {"-K", config});
  long requests_before = 0;
  long refused_before = 0;
  limited_counts(requests_before, refused_before);
  tell_perf("enable\n");
  auto start = Clock::now();
  int status = 0;
  pid_t pid = spawn(args);
  rusage usage{};
  ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  tell_perf("disable\n");
  cpu_user_s = cpu_seconds(usage.ru_utime);
  cpu_system_s = cpu_seconds(usage.ru_stime);
  if (retries) {
    BatchFigures f;
    int complete = 0;
    for (std::size_t i = 0; i < c.urls.size(); ++i) {
      std::error_code error;
      complete += fs::file_size(folder + std::to_string(i) + ".rar", error) == c.archive && !error ? 1 : 0;
    }
    f.complete = static_cast<double>(complete) / c.books;
    limited_counts(f.requests, f.refused);
    f.requests -= requests_before;
    f.refused -= refused_before;
    auto [it, fresh] = curl_worst.try_emplace(c.name, f);
    if (!fresh) {
      it->second.complete = std::min(it->second.complete, f.complete);
      it->second.refused = std::max(it->second.refused, f.refused);
      it->second.requests = std::max(it->second.requests, f.requests);
    }
    ok = true;  // a book curl could not fetch counts against its fraction, not the run
  }
  return seconds;
}

void keep_worst(const std::string& name, const BatchFigures& f) {
  auto [it, fresh] = worst.try_emplace(name, f);
  if (fresh) return;
  BatchFigures& w = it->second;
  w.complete = std::min(w.complete, f.complete);
  w.peak_files = std::max(w.peak_files, f.peak_files);
  w.peak_rss_mib = std::max(w.peak_rss_mib, f.peak_rss_mib);
  w.stall_ms = std::max(w.stall_ms, f.stall_ms);
  w.stall_runnable_ms = std::max(w.stall_runnable_ms, f.stall_runnable_ms);
  w.latency_median_ms = std::max(w.latency_median_ms, f.latency_median_ms);
  w.latency_max_ms = std::max(w.latency_max_ms, f.latency_max_ms);
  w.requests = std::max(w.requests, f.requests);
  w.refused = std::max(w.refused, f.refused);
}

void program_side(benchmark::State& state, Case& c) {
  if (!prepare(c)) {
    state.SkipWithError("cannot set the case up");
    return;
  }
  for (auto _ : state) {
    BatchFigures f = run_batch(c);
    state.SetIterationTime(f.seconds);
    state.counters["complete"] = f.complete;
    state.counters["peak_files"] = static_cast<double>(f.peak_files);
    state.counters["peak_rss_MiB"] = f.peak_rss_mib;
    state.counters["stall_ms"] = f.stall_ms;
    state.counters["stall_less_cpu_wait_ms"] = f.stall_runnable_ms;
    state.counters["latency_med_ms"] = f.latency_median_ms;
    state.counters["latency_max_ms"] = f.latency_max_ms;
    state.counters["cpu_user_s"] = f.cpu_user_s;
    state.counters["cpu_sys_s"] = f.cpu_system_s;
    keep_worst(c.name, f);
  }
}

void curl_side(benchmark::State& state, Case& c) {
  if (!prepare(c)) {
    state.SkipWithError("cannot set the case up");
    return;
  }
  for (auto _ : state) {
    bool ok = false;
    double user = 0, system = 0;
    state.SetIterationTime(run_curl(c, ok, user, system));
    state.counters["cpu_user_s"] = user;
    state.counters["cpu_sys_s"] = system;
    if (!ok) state.SkipWithError("curl failed");
  }
}

void BM_A_Batch300(benchmark::State& state) { program_side(state, case_a); }
void BM_A_Curl300(benchmark::State& state) { curl_side(state, case_a); }
void BM_A_Batch300Nginx(benchmark::State& state) { program_side(state, case_a_nginx); }
void BM_A_Curl300Nginx(benchmark::State& state) { curl_side(state, case_a_nginx); }
void BM_B_Batch2000Paced(benchmark::State& state) { program_side(state, case_b); }
void BM_B_Curl2000Paced(benchmark::State& state) { curl_side(state, case_b); }
void BM_C_Batch10000Paced(benchmark::State& state) { program_side(state, case_c); }
void BM_C_Curl10000Paced(benchmark::State& state) { curl_side(state, case_c); }
void BM_E_Batch2000Limited(benchmark::State& state) { program_side(state, case_e); }
void BM_E_Curl2000Limited(benchmark::State& state) { curl_side(state, case_e); }
void BM_F_Batch2000Flaky(benchmark::State& state) { program_side(state, case_f); }
void BM_F_Curl2000Flaky(benchmark::State& state) { curl_side(state, case_f); }

// Ten batches of 300 in a row: resident memory, open files and threads
// after each, read once the program has stood idle for 1.5 s (a user's pause
// between batches; the engine returns freed buffers once idle, at most once a
// second).
void BM_D_Soak10x300(benchmark::State& state) {
  if (!prepare(case_a)) {
    state.SkipWithError("cannot set the case up");
    return;
  }
  for (auto _ : state) {
    soak_lines.clear();
    std::vector<double> rss;
    double seconds = 0;
    for (int batch = 1; batch <= 10; ++batch) {
      BatchFigures f = run_batch(case_a);
      seconds += f.seconds;
      for (auto until = Clock::now() + std::chrono::milliseconds(1500); Clock::now() < until;) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      rss.push_back(status_mib("VmRSS"));
      char line[200];
      std::snprintf(line, sizeof line,
                    "soak batch %2d: %.0f%% complete, RSS %.1f MiB, open files %ld, threads %ld, stall %.1f ms "
                    "(%.1f ms less CPU wait)",
                    batch, f.complete * 100, rss.back(), open_files(), thread_count(), f.stall_ms, f.stall_runnable_ms);
      soak_lines.push_back(line);
    }
    state.SetIterationTime(seconds);
    state.counters["rss_growth_MiB_per_batch"] = (rss.back() - rss.front()) / (rss.size() - 1);
    state.counters["rss_growth_MiB_per_batch_after_2"] = (rss.back() - rss[1]) / (rss.size() - 2);
  }
}

void paired(benchmark::internal::Benchmark* b, int repetitions) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
  if (repetitions > 1) quill::bench::repeated(b, repetitions);
}

void register_cases() {
  paired(benchmark::RegisterBenchmark("BM_A_Batch300", BM_A_Batch300), 7);
  paired(benchmark::RegisterBenchmark("BM_A_Curl300", BM_A_Curl300), 7);
  paired(benchmark::RegisterBenchmark("BM_A_Batch300Nginx", BM_A_Batch300Nginx), 7);
  paired(benchmark::RegisterBenchmark("BM_A_Curl300Nginx", BM_A_Curl300Nginx), 7);
  paired(benchmark::RegisterBenchmark("BM_B_Batch2000Paced", BM_B_Batch2000Paced), 1);
  paired(benchmark::RegisterBenchmark("BM_B_Curl2000Paced", BM_B_Curl2000Paced), 1);
  paired(benchmark::RegisterBenchmark("BM_C_Batch10000Paced", BM_C_Batch10000Paced), 7);
  paired(benchmark::RegisterBenchmark("BM_C_Curl10000Paced", BM_C_Curl10000Paced), 7);
  paired(benchmark::RegisterBenchmark("BM_D_Soak10x300", BM_D_Soak10x300), 1);
  paired(benchmark::RegisterBenchmark("BM_E_Batch2000Limited", BM_E_Batch2000Limited), 3);
  paired(benchmark::RegisterBenchmark("BM_E_Curl2000Limited", BM_E_Curl2000Limited), 3);
  paired(benchmark::RegisterBenchmark("BM_F_Batch2000Flaky", BM_F_Batch2000Flaky), 3);
  paired(benchmark::RegisterBenchmark("BM_F_Curl2000Flaky", BM_F_Curl2000Flaky), 3);
}

void print_case(const quill::bench::RatioReporter& reporter, const char* name, const char* ours, const char* peer,
                const char* goal) {
  auto it = worst.find(name);
  if (it == worst.end()) return;
  const BatchFigures& f = it->second;
  double ratio = reporter.ratio(ours, peer);
  std::printf(
      "(%s) complete %.1f%%, %.2fx curl, peak open files %ld, peak RSS %.1f MiB, longest UI stall %.1f ms (%.1f ms "
      "less CPU wait), "
      "100%% report latency median %.1f ms / max %.1f ms   goal: %s\n",
      name, f.complete * 100, ratio, f.peak_files, f.peak_rss_mib, f.stall_ms, f.stall_runnable_ms, f.latency_median_ms,
      f.latency_max_ms, goal);
}

// Cases e and f: both sides' completed fractions and refusals.
void print_retry_case(const quill::bench::RatioReporter& reporter, const char* name, const char* ours,
                      const char* peer) {
  auto it = worst.find(name);
  auto peer_it = curl_worst.find(name);
  if (it == worst.end() || peer_it == curl_worst.end()) return;
  const BatchFigures& f = it->second;
  const BatchFigures& p = peer_it->second;
  std::printf("(%s) complete %.1f%% (curl %.1f%%), %.2fx curl, ", name, f.complete * 100, p.complete * 100,
              reporter.ratio(ours, peer));
  if (f.requests > 0)
    std::printf("refused %ld of %ld requests (curl %ld of %ld), ", f.refused, f.requests, p.refused, p.requests);
  std::printf("longest UI stall %.1f ms   goal: 100%% complete, <= 1.0x curl\n", f.stall_ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::vector<char*> args = quill::bench::interleaved_arguments(argc, argv);
  int connection_limit = 0;
  bool flush = true;
  std::erase_if(args, [&](char* arg) {
    std::string_view flag = arg;
    if (flag == "--no_flush") {
      flush = false;
      return true;
    }
    if (flag == "--timeline") {
      timeline = true;
      return true;
    }
    if (!flag.starts_with("--connection_limit=")) return false;
    connection_limit = std::atoi(arg + flag.find('=') + 1);
    return true;
  });
  int arg_count = static_cast<int>(args.size());
  register_cases();
  benchmark::Initialize(&arg_count, args.data());

  char pattern[] = "/tmp/quill-bench-XXXXXX";
  work_folder = mkdtemp(pattern) ? pattern : "";
  // nginx first, so that the program's pinned limit does not bind it.
  nginx = start_nginx();
  if (nginx <= 0) {
    std::fprintf(stderr, "downloads bench: cannot start nginx (apt-get install nginx-light)\n");
    return 1;
  }
  quill::app::start_up();
  rlimit files{kOpenFiles, kOpenFiles};
  setrlimit(RLIMIT_NOFILE, &files);
  quill::set_row_painter(&noting_painter);
  if (connection_limit > 0) quill::downloads::set_connection_limit(connection_limit);
  quill::downloads::set_flush_before_rename(flush);

  quill::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("connection limit: %d\n", quill::downloads::connection_limit());
  std::string a_ours = reporter.real("BM_A_Batch300/median") > 0 ? "BM_A_Batch300/median" : "BM_A_Batch300";
  std::string a_peer = reporter.real("BM_A_Curl300/median") > 0 ? "BM_A_Curl300/median" : "BM_A_Curl300";
  print_case(reporter, "a", a_ours.c_str(), a_peer.c_str(), "<= 1.0x curl (median), stall < 50 ms");
  print_case(reporter, "a, nginx", "BM_A_Batch300Nginx/median", "BM_A_Curl300Nginx/median",
             "<= 1.0x curl (median), stall < 50 ms");
  print_case(reporter, "b", "BM_B_Batch2000Paced", "BM_B_Curl2000Paced",
             "100% complete, <= 1.1x curl, peak RSS < 150 MiB");
  print_case(reporter, "c", "BM_C_Batch10000Paced/median", "BM_C_Curl10000Paced/median",
             "100% complete, <= 1.1x curl (median), peak RSS < 250 MiB, stall < 50 ms");
  print_retry_case(reporter, "e", "BM_E_Batch2000Limited/median", "BM_E_Curl2000Limited/median");
  print_retry_case(reporter, "f", "BM_F_Batch2000Flaky/median", "BM_F_Curl2000Flaky/median");
  for (const auto& line : soak_lines) std::printf("%s\n", line.c_str());
  if (!soak_lines.empty())
    std::printf("(d) goal: RSS growth <= 0.5 MiB per batch; files and threads level after batch 1\n");

  std::fflush(stdout);
  for (const Case* c : {&case_a, &case_a_nginx, &case_b, &case_c, &case_e, &case_f}) stop(c->site);
  stop(nginx);
  std::error_code ignored;
  fs::remove_all(work_folder, ignored);
  _exit(0);  // as the program itself ends: detached threads are not waited for
}
