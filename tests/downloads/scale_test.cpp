// The file download operation at scale and against bad mirrors: the
// connection limit and its queue, two transfers to one name, a mirror that
// never answers, a mirror that refuses, a batch far larger than the
// open-file limit, and what stays on disk when the program ends midway.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "downloads/download_file.h"
#include "downloads/flaky_mirror.h"
#include "downloads/report_log.h"
#include "downloads/retry_policy.h"
#include "downloads/temp_folder.h"
#include "downloads/test_server.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::body_of;
using test::read_file;

long entries(const char* folder) {
  long count = 0;
  if (DIR* dir = opendir(folder)) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count - 2;
}
long open_files() { return entries("/proc/self/fd") - 1; }  // less the listing's own
long threads() { return entries("/proc/self/task"); }

// Output and exit status of the child helper.
struct ChildResult {
  std::string out;
  int status = -1;
};
ChildResult run_child(const std::vector<std::string>& args) {
  std::string command = DOWNLOAD_BATCH_CHILD;
  for (const auto& a : args) command += " '" + a + "'";
  ChildResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.out += buffer;
  result.status = pclose(pipe);
  return result;
}

// Accepts connections and never answers; keeps them open until it goes.
class SilentServer final {
 public:
  SilentServer() {
    listener_ = test::loopback_listener(port_);
    thread_ = std::thread([this] {
      for (;;) {
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::lock_guard lock(mutex_);
        connections_.push_back(connection);
      }
    });
  }
  ~SilentServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    for (int c : connections_) close(c);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::size_t accepted() {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> connections_;
};

class DownloadScaleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    test::wait_until_settled();
    downloads::set_transfer_time_out_ms(10000);
    downloads::set_connection_limit(0);
  }
  std::string folder() const { return dir_.path() + "/"; }

  test::TempFolder dir_;
  test::ReportLog log_;
};

TEST_F(DownloadScaleTest, TransfersBeyondTheLimitWaitAndAllArrive) {
  test::TestServer server;
  downloads::set_connection_limit(4);
  constexpr int kCount = 40;
  for (int i = 0; i < kCount; ++i) {
    download_file(server.base() + "/paced/" + std::to_string(i) + "/" + std::to_string(3000 + i), folder(),
                  std::to_string(i) + ".rar", log_.routine(i));
  }
  test::wait_until_settled();
  EXPECT_LE(server.peak_concurrent(), 4) << "more transfers ran at once than the limit";
  EXPECT_GE(server.peak_concurrent(), 2) << "the queue never let transfers run side by side";
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(read_file(folder() + std::to_string(i) + ".rar") == body_of(3000 + i)) << "transfer " << i;
    auto reports = log_.of(i);
    ASSERT_FALSE(reports.empty()) << "transfer " << i;
    EXPECT_EQ(reports.back().percent, 100) << "transfer " << i;
  }
  EXPECT_EQ(test::entries_in(folder()), static_cast<std::size_t>(kCount)) << "a part file was left behind";
}

// Two transfers to one name share its part file, so the later waits until
// the earlier has ended. A 100 % report must find its own complete archive
// under the name when it is made, and the later call's archive stays. Two
// different URLs (two books of one name) leave the earlier row short of
// 100 %; one URL twice (two batches) gives both rows their 100 %. A later
// transfer that fails for good leaves the earlier archive, and its row at
// 100 %, in place, and its own bytes in the part file.
TEST_F(DownloadScaleTest, TwoTransfersToOneName) {
  downloads::set_retry_back_off(1, 5);
  struct Case {
    const char* name;
    const char* paths[2];
    std::size_t sizes[2];
    bool earlier_at_100;
    bool later_fails = false;
  };
  const Case cases[] = {
      {"two books", {"/size/50000", "/size/70000"}, {50000, 70000}, false},
      {"one book twice", {"/size/60000", "/size/60000"}, {60000, 60000}, true},
      {"two books, the later cut for good", {"/size/50000", "/cut/70000"}, {50000, 70000}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    test::TestServer server;
    const std::string path = dir.path() + "/same.rar";
    std::mutex mutex;
    std::vector<std::string> wrong;  // 100 % reports over the wrong file
    std::int32_t last_percent[2] = {-1, -1};
    auto routine = [&](int call) {
      return [&, call](std::int32_t, std::int64_t, std::int32_t percent, std::int64_t) {
        std::lock_guard lock(mutex);
        last_percent[call] = percent;
        if (percent == 100 && read_file(path) != body_of(c.sizes[call]))
          wrong.push_back("call " + std::to_string(call));
      };
    };
    for (int call = 0; call < 2; ++call) {
      download_file(server.base() + c.paths[call], dir.path(), "same.rar", routine(call));
    }
    test::wait_until_settled();

    const int staying = c.later_fails ? 0 : 1;
    EXPECT_TRUE(read_file(path) == body_of(c.sizes[staying])) << "call " << staying << "'s archive must stay";
    EXPECT_TRUE(wrong.empty()) << "a row reached 100 % over another file: " << (wrong.empty() ? "" : wrong[0]);
    EXPECT_EQ(last_percent[1] == 100, !c.later_fails) << "later row at " << last_percent[1] << " %";
    EXPECT_EQ(last_percent[0] == 100, c.earlier_at_100) << "earlier row at " << last_percent[0] << " %";
    EXPECT_EQ(fs::exists(path + ".part"), c.later_fails);
    if (c.later_fails) {
      EXPECT_TRUE(read_file(path + ".part") == body_of(35000));
    }
  }
  downloads::set_retry_back_off(1000, 60000);
}

// A mirror that takes N connections of a client and answers 503 with
// Retry-After to any more, as nginx's limit_conn does: every book arrives,
// and the host's window keeps the refused requests a small share.
TEST_F(DownloadScaleTest, AMirrorLimitingConnectionsGetsEveryBook) {
  downloads::set_retry_back_off(1, 50);
  constexpr int kMirrorLimit = 6;
  constexpr int kCount = 300;
  test::FlakyMirror mirror(kMirrorLimit);
  const std::int64_t refused_before = downloads::refused_requests();
  for (int i = 0; i < kCount; ++i) {
    download_file(mirror.url(std::to_string(i), 4000 + i * 10), folder(), std::to_string(i) + ".rar", log_.routine(i),
                  log_.states(i));
  }
  test::wait_until_settled();
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(read_file(folder() + std::to_string(i) + ".rar") == body_of(4000 + i * 10)) << "book " << i;
    EXPECT_EQ(log_.last_state(i).state, TaskState::complete) << "book " << i << ": " << log_.last_state(i).detail;
  }
  EXPECT_EQ(downloads::refused_requests() - refused_before, mirror.refused());
  const double share = static_cast<double>(mirror.refused()) / static_cast<double>(mirror.requests().size());
  std::printf("refused %d of %zu requests (%.1f %%), peak %d at once\n", mirror.refused(), mirror.requests().size(),
              100 * share, mirror.peak_concurrent());
  EXPECT_EQ(test::entries_in(folder()), static_cast<std::size_t>(kCount)) << "a part file was left behind";
  downloads::set_retry_back_off(1000, 60000);
}

// Writes that fail with EFBIG (a file-size limit, SIGXFSZ ignored), as a
// full disk fails them, in a child process: no archive under the name, the
// part file keeps what fitted, the transfer fails as "disk full" after one
// try, and nothing is tried again.
TEST_F(DownloadScaleTest, AFullDiskFailsTheTransferAndKeepsThePartFile) {
  test::TestServer server;
  ChildResult child = run_child({"full", "100000", server.base() + "/size/300000", folder()});
  ASSERT_EQ(child.status, 0) << child.out;
  EXPECT_EQ(child.out, "failed " + std::to_string(static_cast<int>(FailureReason::disk_full)) + " 1\n");
  EXPECT_FALSE(fs::exists(folder() + "full.rar"));
  EXPECT_TRUE(read_file(folder() + "full.rar.part") == body_of(100000));
  int requests = 0;
  for (const auto& p : server.paths()) requests += p == "/size/300000" ? 1 : 0;
  EXPECT_EQ(requests, 1);
}

TEST_F(DownloadScaleTest, AMirrorThatNeverAnswersDrainsTheQueueThroughTimeOuts) {
  downloads::running_transfers();  // the operation's own threads and handles exist before the count
  const long files_before = open_files();
  const long threads_before = threads();
  constexpr int kCount = 12;
  downloads::set_retry_back_off(1, 5);
  {
    SilentServer silent;
    downloads::set_transfer_time_out_ms(500);
    downloads::set_connection_limit(6);
    for (int i = 0; i < kCount; ++i) {
      download_file(silent.base() + "/file/" + std::to_string(i) + "_1.rar", folder(), std::to_string(i) + ".rar",
                    log_.routine(i), log_.states(i));
    }
    test::wait_until_settled();
    // Waiting in the queue did not use up a transfer's time: each try got
    // its own connection and its own time-out.
    EXPECT_EQ(silent.accepted(), static_cast<std::size_t>(kCount * downloads::kMostTries));
  }
  downloads::set_retry_back_off(1000, 60000);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(log_.last_state(i).reason, FailureReason::time_out) << "transfer " << i;
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE(log_.of(i).empty()) << "transfer " << i << " reported";
  EXPECT_EQ(test::entries_in(folder()), 0u);
  EXPECT_EQ(downloads::running_transfers(), 0);
  EXPECT_EQ(open_files(), files_before) << "a socket or file was left open";
  EXPECT_EQ(threads(), threads_before) << "a thread was left behind";
}

TEST_F(DownloadScaleTest, AMirrorThatRefusesFailsEveryTransferAndEmptiesTheQueue) {
  std::string refused;
  {
    test::TestServer gone;
    refused = gone.base();
  }
  downloads::running_transfers();
  const long files_before = open_files();
  downloads::set_connection_limit(8);
  downloads::set_retry_back_off(1, 2);
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    download_file(refused + "/size/100", folder(), std::to_string(i) + ".rar", log_.routine(i));
  }
  test::wait_until_settled();
  downloads::set_retry_back_off(1000, 60000);
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE(log_.of(i).empty()) << "transfer " << i << " reported";
  EXPECT_EQ(test::entries_in(folder()), 0u);
  EXPECT_EQ(downloads::running_transfers(), 0);
  EXPECT_EQ(open_files(), files_before);
}

// 1,500 transfers in a child whose open-file limit is 256 while the operation
// chooses its connection limit. The limit is raised after, so that a budget
// the operation overran shows as a peak above 256 rather than as failures.
TEST_F(DownloadScaleTest, ABatchFarLargerThanTheOpenFileLimitArrivesWhole) {
  test::TestServer server(0, false, 160);
  constexpr int kCount = 1500;
  ChildResult child = run_child({"batch", "256", server.base(), folder(), std::to_string(kCount)});
  ASSERT_EQ(child.status, 0) << child.out;
  std::istringstream out(child.out);
  std::string word;
  int limit = 0;
  int at100 = 0;
  long peak = 0;
  out >> word >> limit >> word >> at100 >> word >> peak;
  EXPECT_EQ(at100, kCount) << child.out;
  EXPECT_LE(peak, 256) << child.out;
  EXPECT_LE(server.peak_concurrent(), limit) << child.out;
  int identical = 0;
  for (int i = 0; i < kCount; ++i) {
    identical += read_file(folder() + std::to_string(i) + ".rar") == body_of(1000 + (i % 13) * 700) ? 1 : 0;
  }
  EXPECT_EQ(identical, kCount);
  EXPECT_EQ(test::entries_in(folder()), static_cast<std::size_t>(kCount)) << "a part file was left behind";
}

// Closing the window mid-batch: what was written stays in the part files,
// and an archive already standing under a name is never cut.
TEST_F(DownloadScaleTest, EndingMidwayKeepsWhatWasWritten) {
  test::TestServer server;
  std::ofstream(folder() + "b.rar") << "complete older archive";
  ChildResult child = run_child({"exit", server.base(), folder()});
  ASSERT_EQ(child.status, 0) << child.out;
  EXPECT_FALSE(fs::exists(folder() + "a.rar"));
  EXPECT_EQ(read_file(folder() + "b.rar"), "complete older archive");
  for (const char* part : {"a.rar.part", "b.rar.part"}) {
    EXPECT_TRUE(read_file(folder() + part) == body_of(200000).substr(0, 100000)) << part;
  }
  EXPECT_EQ(test::entries_in(folder()), 3u);
}

}  // namespace
}  // namespace quill
