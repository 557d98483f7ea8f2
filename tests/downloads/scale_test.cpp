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
#include "downloads/report_log.h"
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
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, SOMAXCONN);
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

// Two transfers to one name, released in either order. A 100 % report must
// find its own complete archive under the name when it is made, the later
// call's archive must stay, and no part file is left. Two different URLs
// (two books of one name) leave the earlier row short of 100 %; one URL
// twice (two batches) gives both rows their 100 %. A later transfer that
// fails leaves the earlier archive in place, and its row then reaches 100 %.
TEST_F(DownloadScaleTest, TwoTransfersToOneName) {
  struct Case {
    const char* name;
    const char* gates[2];  // the URLs differ by their gates
    std::size_t sizes[2];  // the bodies of the two URLs
    bool earlier_released_first;
    bool earlier_at_100;
    bool later_fails = false;  // its gate cuts the connection
  };
  const Case cases[] = {
      {"two books, the earlier ends first", {"first", "second"}, {50000, 70000}, true, false},
      {"two books, the later ends first", {"first", "second"}, {50000, 70000}, false, false},
      {"one book twice", {"both", "both"}, {60000, 60000}, true, true},
      {"two books, the later fails after the earlier ended", {"first", "cutsecond"}, {50000, 70000}, true, true, true},
      {"two books, the later fails first", {"first", "cutsecond"}, {50000, 70000}, false, true, true},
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
      download_file(server.base() + "/gate/" + c.gates[call] + "/" + std::to_string(c.sizes[call]), dir.path(),
                    "same.rar", routine(call));
    }
    // Both bodies half written, then one released and ended before the other.
    auto give_up = std::chrono::steady_clock::now() + 30s;
    while (downloads::running_transfers() < 2 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
    int first = c.earlier_released_first ? 0 : 1;
    server.open_gate(c.gates[first]);
    while (downloads::running_transfers() > 1 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(50ms);  // the clock looks at the ended transfer
    server.open_gate(c.gates[1 - first]);
    test::wait_until_settled();

    const int staying = c.later_fails ? 0 : 1;
    EXPECT_TRUE(read_file(path) == body_of(c.sizes[staying])) << "call " << staying << "'s archive must stay";
    EXPECT_TRUE(wrong.empty()) << "a row reached 100 % over another file: " << (wrong.empty() ? "" : wrong[0]);
    EXPECT_EQ(last_percent[1] == 100, !c.later_fails) << "later row at " << last_percent[1] << " %";
    EXPECT_EQ(last_percent[0] == 100, c.earlier_at_100) << "earlier row at " << last_percent[0] << " %";
    EXPECT_EQ(test::entries_in(dir.path()), 1u) << "a part file was left behind";
  }
}

TEST_F(DownloadScaleTest, AMirrorThatNeverAnswersDrainsTheQueueThroughTimeOuts) {
  downloads::running_transfers();  // the operation's own threads and handles exist before the count
  const long files_before = open_files();
  const long threads_before = threads();
  constexpr int kCount = 24;
  {
    SilentServer silent;
    downloads::set_transfer_time_out_ms(500);
    downloads::set_connection_limit(8);
    for (int i = 0; i < kCount; ++i) {
      download_file(silent.base() + "/file/" + std::to_string(i) + "_1.rar", folder(), std::to_string(i) + ".rar",
                    log_.routine(i));
    }
    test::wait_until_settled();
    // Waiting in the queue did not use up a transfer's time: each one got its
    // own connection and its own time-out.
    EXPECT_EQ(silent.accepted(), static_cast<std::size_t>(kCount));
  }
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
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    download_file(refused + "/size/100", folder(), std::to_string(i) + ".rar", log_.routine(i));
  }
  test::wait_until_settled();
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE(log_.of(i).empty()) << "transfer " << i << " reported";
  EXPECT_EQ(test::entries_in(folder()), 0u);
  EXPECT_EQ(downloads::running_transfers(), 0);
  EXPECT_EQ(open_files(), files_before);
}

// 1,500 transfers in a child whose open-file limit is 256 (soft and hard),
// the limit chosen by the operation itself.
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

// Closing the window mid-batch: what was written stays under the archive's
// name, and an archive already standing there is never cut (the part file
// stays beside it).
TEST_F(DownloadScaleTest, EndingMidwayKeepsWhatWasWritten) {
  test::TestServer server;
  std::ofstream(folder() + "b.rar") << "complete older archive";
  ChildResult child = run_child({"exit", server.base(), folder()});
  ASSERT_EQ(child.status, 0) << child.out;
  EXPECT_TRUE(read_file(folder() + "a.rar") == body_of(200000).substr(0, 100000));
  EXPECT_EQ(read_file(folder() + "b.rar"), "complete older archive");
  std::size_t parts = 0;
  for (const auto& entry : fs::directory_iterator(folder())) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".part")) {
      ++parts;
      EXPECT_EQ(name.rfind("b.rar.", 0), 0u) << name;
      EXPECT_TRUE(read_file(entry.path()) == body_of(200000).substr(0, 100000)) << name;
    }
  }
  EXPECT_EQ(parts, 1u);
}

}  // namespace
}  // namespace quill
