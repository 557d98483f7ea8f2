// SIGTERM, SIGINT and SIGHUP to the real program in a child process while a
// batch downloads from a loopback mirror that stalls every archive halfway.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kArchiveSize = 400000;
constexpr std::size_t kSentBeforeStall = 100000;

// /file/<id>_1.rar announces kArchiveSize bytes, sends kSentBeforeStall and
// then holds the connection until the mirror stops.
class StallingMirror final {
 public:
  StallingMirror() {
    server_.Get(R"(/file/(.*)_1\.rar)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kArchiveSize, "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) {
                                   const std::string part(kSentBeforeStall, 'x');
                                   return sink.write(part.data(), part.size());
                                 }
                                 std::unique_lock lock(mutex_);
                                 stopped_.wait(lock, [this] { return stopping_; });
                                 return false;
                               });
    });
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~StallingMirror() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    thread_.join();
  }
  StallingMirror(const StallingMirror&) = delete;
  StallingMirror& operator=(const StallingMirror&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  int port_ = 0;
  std::thread thread_;
};

// Bytes in the files of `folder` (the archives, under their names or as part files).
std::uintmax_t bytes_in(const fs::path& folder) {
  std::uintmax_t total = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.is_regular_file(ignored)) total += entry.file_size(ignored);
  return total;
}

struct Child {
  pid_t pid = -1;
  FILE* output = nullptr;  // the child's standard output
};

// The probe, copied into a fresh folder so that its "Download" folder is its own.
Child start_probe(const fs::path& folder, const std::string& mirror, const char* mode) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(QUILL_SIGNAL_PROBE, folder / "probe");
  // Everything the child needs is made before the fork: the mirror's
  // threads may hold locks the child could not take.
  const std::string program = (folder / "probe").string();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(program.c_str(), program.c_str(), mirror.c_str(), mode, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  return {pid, ::fdopen(out[0], "r")};
}

// The next line of the child's output, without its line feed ("" at the end).
std::string next_line(const Child& child) {
  char line[256];
  if (std::fgets(line, sizeof line, child.output) == nullptr) return "";
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Waits until the batch has written bytes into the child's "Download"
// folder; false if it never does.
bool wait_for_bytes(const fs::path& downloads) {
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (bytes_in(downloads) < kSentBeforeStall && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(10ms);
  return bytes_in(downloads) >= kSentBeforeStall;
}

TEST(TerminationSignals, EndTheProgramAsACloseDoesKeepingWhatWasWritten) {
  StallingMirror mirror;
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(testing::Message() << "signal " << number);
    const fs::path folder = fs::temp_directory_path() / ("quill-signal-" + std::to_string(::getpid()));
    const Child child = start_probe(folder, mirror.base(), "");
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(next_line(child), "batch started");
    ASSERT_TRUE(wait_for_bytes(folder / "Download"));
    ASSERT_EQ(::kill(child.pid, number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    std::fclose(child.output);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(bytes_in(folder / "Download"), kSentBeforeStall) << "the partial archives stay on disk";
    fs::remove_all(folder);
  }
}

TEST(TerminationSignals, ASecondSignalDuringTheExitEndsTheProcessAtOnce) {
  StallingMirror mirror;
  const fs::path folder = fs::temp_directory_path() / ("quill-signal-hang-" + std::to_string(::getpid()));
  const Child child = start_probe(folder, mirror.base(), "hang");
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(next_line(child), "batch started");
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(next_line(child), "exiting") << "the exit routines run on the first signal";
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
  std::fclose(child.output);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  fs::remove_all(folder);
}

}  // namespace
