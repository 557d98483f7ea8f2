// A child process for the download tests that need a process of their own:
//   download_batch_child batch <open files> <base> <folder> <count>
//     lowers its soft open-file limit to <open files> while the operation
//     chooses its connection limit, raises it again, registers
//     <count> tasks and downloads <base>/paced/<i>/<size of i> into
//     <folder>/<i>.rar through the task list's progress routine, waits until
//     every transfer settled and prints
//     "limit <connection limit> at100 <tasks at 100 %> peak_files <peak>".
//   download_batch_child exit <base> <folder>
//     starts /gate/never/<n> into a.rar and b.rar (b.rar exists already),
//     waits until half of each body is written, runs the exit routine's part
//     (keep_partial_archives) and ends at once, as closing the window does.
//   download_batch_child full <bytes> <url> <folder>
//     downloads <url> into full.rar with writes failing past <bytes>, as on
//     a full disk, and prints the last state: "<state> <reason> <tries>".
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "downloads/download_file.h"
#include "downloads/task_list.h"

namespace {

using namespace std::chrono_literals;

long open_files() {
  long count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count - 3;
}

int batch(long limit, const std::string& base, const std::string& folder, int count) {
  // The operation chooses its connection limit under a soft limit of
  // <open files>; then the soft limit goes back up, so that more files open
  // at once than the operation budgeted show in the peak instead of failing.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 2;
  const rlimit before = files;
  files.rlim_cur = static_cast<rlim_t>(limit);
  if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 2;
  quill::downloads::connection_limit();
  if (setrlimit(RLIMIT_NOFILE, &before) != 0) return 2;
  for (int i = 0; i < count; ++i) {
    std::string name = std::to_string(i) + ".rar";
    std::lock_guard lock(quill::registration_lock);
    quill::register_download_task(0, false, name, folder);
    quill::download_file(base + "/paced/" + std::to_string(i) + "/" + std::to_string(1000 + (i % 13) * 700), folder,
                         name, quill::on_download_progress);
  }
  long peak = 0;
  auto give_up = std::chrono::steady_clock::now() + 240s;
  while (quill::downloads::unsettled_transfers() > 0 && std::chrono::steady_clock::now() < give_up) {
    peak = std::max(peak, open_files());
    std::this_thread::sleep_for(2ms);
  }
  int at100 = 0;
  {
    std::lock_guard lock(quill::task_list_lock);
    for (const auto& task : quill::download_tasks) at100 += task.percent == 100 ? 1 : 0;
  }
  std::printf("limit %d at100 %d peak_files %ld\n", quill::downloads::connection_limit(), at100, peak);
  std::fflush(stdout);
  _exit(0);  // as the program ends: the transfer threads are not waited for
}

int exit_midway(const std::string& base, const std::string& folder) {
  constexpr int kSize = 200000;
  std::string url = base + "/gate/never/" + std::to_string(kSize);
  quill::download_file(url, folder, "a.rar", nullptr);
  quill::download_file(url, folder, "b.rar", nullptr);
  auto give_up = std::chrono::steady_clock::now() + 60s;
  auto written = [&](const char* name) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      std::string file = entry.path().filename().string();
      if (file.rfind(name, 0) == 0 && file.ends_with(".part") && entry.file_size(ignored) == kSize / 2) return true;
    }
    return false;
  };
  while (!(written("a.rar") && written("b.rar")) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(2ms);
  }
  quill::downloads::keep_partial_archives();
  std::fflush(stdout);
  _exit(0);
}

// Downloads <url> into <folder>/full.rar with the file size limited to
// <bytes> and SIGXFSZ ignored, so that writes past it fail as on a full disk;
// prints "<state> <reason> <tries>" of the transfer's last state.
int full_disk(long bytes, const std::string& url, const std::string& folder) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit size{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 2;
  std::mutex mutex;
  quill::TaskStatus last;
  quill::download_file(url, folder, "full.rar", nullptr, [&](std::int32_t, const quill::TaskStatus& status) {
    std::lock_guard lock(mutex);
    last = status;
  });
  auto give_up = std::chrono::steady_clock::now() + 60s;
  while (quill::downloads::unsettled_transfers() > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(2ms);
  }
  std::lock_guard lock(mutex);
  std::printf("%s %d %d\n", last.state == quill::TaskState::failed ? "failed" : "not-failed",
              static_cast<int>(last.reason), last.attempt);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "batch" && argc == 6) return batch(std::atol(argv[2]), argv[3], argv[4], std::atoi(argv[5]));
  if (mode == "exit" && argc == 4) return exit_midway(argv[2], argv[3]);
  if (mode == "full" && argc == 5) return full_disk(std::atol(argv[2]), argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: download_batch_child batch <open files> <base> <folder> <count>\n"
               "       download_batch_child exit <base> <folder>\n"
               "       download_batch_child full <bytes> <url> <folder>\n");
  return 2;
}
