#include "downloads/download_file.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "downloads/archive_file.h"
#include "downloads/flaky_mirror.h"
#include "downloads/report_log.h"
#include "downloads/retry_policy.h"
#include "downloads/temp_folder.h"
#include "downloads/test_server.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using test::body_of;
using test::read_file;
using test::Report;

// Write calls of this process so far (/proc/self/io).
long write_calls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

// Checks the reports of one finished transfer: one number, the announced
// length, a growing sequence and the final report last.
void expect_complete_sequence(const std::vector<Report>& reports, std::int64_t size, const std::string& name) {
  ASSERT_FALSE(reports.empty()) << name;
  const Report& last = reports.back();
  EXPECT_EQ(last.percent, 100) << name;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].number, reports[0].number) << name << " report " << i;
    EXPECT_EQ(reports[i].total, size) << name << " report " << i;
    EXPECT_NE(reports[i].thread, std::this_thread::get_id()) << name << " report on the caller's thread";
    if (i > 0 && i + 1 < reports.size()) {
      EXPECT_GE(reports[i].percent, reports[i - 1].percent) << name << " report " << i;
      EXPECT_GE(reports[i].elapsed, reports[i - 1].elapsed) << name << " report " << i;
    }
    if (i + 1 < reports.size()) {
      EXPECT_LT(reports[i].percent, 100) << name << " report " << i << ": 100 % before the archive was in place";
    }
  }
  if (reports.size() == 1) {
    EXPECT_EQ(last.elapsed, 50) << name << ": final report without an earlier one";
  } else {
    EXPECT_GE(last.elapsed, reports[reports.size() - 2].elapsed + 50) << name;
  }
}

class DownloadFileTest : public ::testing::Test {
 protected:
  // Waits between tries of a few milliseconds: the tests look at what is
  // tried, not at how long the waits are.
  void SetUp() override { downloads::set_retry_back_off(1, 20); }
  void TearDown() override {
    test::wait_until_settled();
    downloads::set_transfer_time_out_ms(10000);
    downloads::set_retry_back_off(1000, 60000);
  }
  std::string folder() const { return dir_.path() + "/"; }

  test::TempFolder dir_;
  test::ReportLog log_;
};

TEST_F(DownloadFileTest, NumbersCallsInOrderAndStoresEveryBodyInPieces) {
  test::TestServer server;
  const std::vector<std::size_t> sizes = {1, 5119, 5120, 5121, 300000, 1 << 20};
  long writes_before = write_calls();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    download_file(server.base() + "/size/" + std::to_string(sizes[i]), folder(), "book" + std::to_string(i) + ".rar",
                  log_.routine(static_cast<int>(i)));
  }
  test::wait_until_settled();
  long writes = write_calls() - writes_before;
  long least_pieces = 0;
  std::int32_t first = log_.of(0).empty() ? 0 : log_.of(0)[0].number;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string name = "size " + std::to_string(sizes[i]);
    EXPECT_TRUE(read_file(folder() + "book" + std::to_string(i) + ".rar") == body_of(sizes[i])) << name;
    auto reports = log_.of(static_cast<int>(i));
    expect_complete_sequence(reports, static_cast<std::int64_t>(sizes[i]), name);
    if (!reports.empty()) {
      EXPECT_EQ(reports[0].number, first + static_cast<std::int32_t>(i)) << name;
    }
    least_pieces += static_cast<long>((sizes[i] + downloads::kMaxWritePiece - 1) / downloads::kMaxWritePiece);
  }
  EXPECT_GE(writes, least_pieces) << "bodies written in pieces larger than 5120 bytes";
}

// A report carries new bytes: its percent is above the one before, also
// across a pause in which the clock looks at the transfer many times and
// finds nothing new.
TEST_F(DownloadFileTest, ReportsWhileTheCountGrowsThenOnceMore) {
  test::TestServer server;
  const std::size_t size = 200 * 1024;
  struct Case {
    const char* name;
    std::string path;
    bool paused;  // half the body, a pause, then the rest
  };
  const Case cases[] = {
      {"slow body", "/slow/" + std::to_string(size), false},
      {"paused half way", "/gate/pause/" + std::to_string(size), true},
  };
  for (int i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    download_file(server.base() + c.path, folder(), std::to_string(i) + ".rar", log_.routine(i));
    if (c.paused) {
      auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (log_.of(i).empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_FALSE(log_.of(i).empty()) << c.name << ": no report of the first half";
      // Ten of the clock's passes without a byte.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      server.open_gate("pause");
    }
    test::wait_until_settled();
    auto reports = log_.of(i);
    expect_complete_sequence(reports, size, c.name);
    ASSERT_GE(reports.size(), c.paused ? 2u : 3u) << c.name << ": a body arriving over time gets reports on the way";
    for (std::size_t k = 1; k < reports.size(); ++k) {
      EXPECT_GT(reports[k].percent, reports[k - 1].percent) << c.name << ": report " << k << " without new bytes";
    }
    EXPECT_TRUE(read_file(folder() + std::to_string(i) + ".rar") == body_of(size)) << c.name;
  }
}

TEST_F(DownloadFileTest, ReplacesAnExistingFileAndNeverFollowsALink) {
  test::TestServer server;
  test::TempFolder outside;
  std::ofstream(folder() + "old.rar") << std::string(100000, 'x');
  std::ofstream(outside.path() + "/target") << "untouched";
  fs::create_symlink(outside.path() + "/target", folder() + "link.rar");
  download_file(server.base() + "/size/7000", folder(), "old.rar", log_.routine(0));
  download_file(server.base() + "/size/7000", dir_.path(), "link.rar", log_.routine(1));  // no trailing '/'
  test::wait_until_settled();
  EXPECT_TRUE(read_file(folder() + "old.rar") == body_of(7000));
  EXPECT_TRUE(read_file(folder() + "link.rar") == body_of(7000));
  EXPECT_FALSE(fs::is_symlink(folder() + "link.rar"));
  EXPECT_EQ(read_file(outside.path() + "/target"), "untouched");
}

// Transfers that must write no file and make no progress report; each ends
// failed with its reason, tried again only when the failure may pass.
TEST_F(DownloadFileTest, FailuresBeforeTheBodyWriteNothingAndSayWhy) {
  test::TestServer server;
  std::string refused;
  {
    test::TestServer gone;
    refused = gone.base();
  }
  struct Case {
    const char* name;
    std::string url;
    std::string folder;
    std::string file_name;
    FailureReason reason;
    std::int32_t tries;
  };
  const std::int32_t most = downloads::kMostTries;
  const std::vector<Case> cases = {
      {"no Content-Length", server.base() + "/chunked/5000", folder(), "a.rar", FailureReason::bad_response, 1},
      {"Content-Length 0", server.base() + "/size/0", folder(), "a.rar", FailureReason::bad_response, 1},
      {"status 404", server.base() + "/missing", folder(), "a.rar", FailureReason::not_found, 1},
      {"connection refused", refused + "/size/100", folder(), "a.rar", FailureReason::refused, most},
      {"missing folder", server.base() + "/size/100", folder() + "none/", "a.rar", FailureReason::folder_missing, 1},
      {"empty file name", server.base() + "/size/100", folder(), "", FailureReason::name_unusable, 0},
      {"file name ..", server.base() + "/size/100", folder() + "sub/", "..", FailureReason::name_unusable, 0},
      {"file name with '/'", server.base() + "/size/100", folder() + "sub/", "../escape.rar",
       FailureReason::name_unusable, 0},
  };
  fs::create_directory(folder() + "sub");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int call = static_cast<int>(i);
    download_file(cases[i].url, cases[i].folder, cases[i].file_name, log_.routine(call), log_.states(call));
  }
  test::wait_until_settled();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int call = static_cast<int>(i);
    EXPECT_TRUE(log_.of(call).empty()) << cases[i].name;
    TaskStatus last = log_.last_state(call);
    EXPECT_EQ(last.state, TaskState::failed) << cases[i].name;
    EXPECT_EQ(last.reason, cases[i].reason) << cases[i].name;
    EXPECT_EQ(last.attempt, cases[i].tries) << cases[i].name;
    EXPECT_NE(last.detail.find(cases[i].url), std::string::npos) << cases[i].name << ": " << last.detail;
  }
  EXPECT_EQ(test::entries_in(folder()), 1u) << "only the folder 'sub' may exist";
  EXPECT_EQ(test::entries_in(folder() + "sub"), 0u);
}

// Transfers that end after part of the body on every try: the name never
// holds a cut archive, what arrived stays in the part file, and there is no
// final report.
TEST_F(DownloadFileTest, ATransferCutOnEveryTryKeepsItsBytesInThePartFile) {
  test::TestServer server;
  test::TestServer stalling(2500);
  downloads::set_transfer_time_out_ms(1000);
  const std::int64_t huge = std::int64_t{3} << 30;
  struct Case {
    const char* name;
    std::string url;
    std::int64_t total;
    std::size_t kept;
    FailureReason reason;
  };
  const std::vector<Case> cases = {
      {"connection cut", server.base() + "/cut/200000", 200000, 100000, FailureReason::connection_cut},
      // The mirror closes after its stall, before curl's speed window (a few
      // seconds) has seen the stall as one.
      {"stall, then closed", stalling.base() + "/stall/200000", 200000, 100000, FailureReason::connection_cut},
      {"3 GiB announced", server.base() + "/huge", huge, 64 * 1024, FailureReason::connection_cut},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int call = static_cast<int>(i);
    download_file(cases[i].url, folder(), std::to_string(i) + ".rar", log_.routine(call), log_.states(call));
  }
  test::wait_until_settled();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int call = static_cast<int>(i);
    auto reports = log_.of(call);
    EXPECT_FALSE(fs::exists(folder() + std::to_string(i) + ".rar"))
        << cases[i].name << ": a cut archive under its name";
    EXPECT_EQ(test::read_file(folder() + std::to_string(i) + ".rar.part").size(), cases[i].kept) << cases[i].name;
    EXPECT_TRUE(test::read_file(folder() + std::to_string(i) + ".rar.part") == body_of(cases[i].kept)) << cases[i].name;
    EXPECT_FALSE(reports.empty()) << cases[i].name;
    for (const Report& r : reports) {
      EXPECT_EQ(r.total, cases[i].total) << cases[i].name;
      EXPECT_LE(r.percent, static_cast<std::int32_t>(static_cast<std::int64_t>(cases[i].kept) * 100 / cases[i].total))
          << cases[i].name << ": a final report after an early end";
    }
    TaskStatus last = log_.last_state(call);
    EXPECT_EQ(last.state, TaskState::failed) << cases[i].name;
    EXPECT_EQ(last.reason, cases[i].reason) << cases[i].name;
    EXPECT_EQ(last.attempt, downloads::kMostTries) << cases[i].name;
  }
}

// A mirror that cuts each body once at a random point, or answers 503 with
// Retry-After or 500 to a first request: every archive arrives whole,
// resumed from where the cut left it where the mirror allows ranges, and
// asked for from byte 0 again where it does not.
TEST_F(DownloadFileTest, TransientFailuresAreTriedAgainAndCutBodiesResumed) {
  using Fault = test::FlakyMirror::Fault;
  std::mt19937 random(20261213);
  for (bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "ranges honoured" : "ranges ignored");
    test::TempFolder dir;
    test::FlakyMirror mirror;
    mirror.set_ranges(ranges);
    const int calls = ranges ? 100 : 200;
    constexpr int kBooks = 24;
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> cut_at(kBooks, 0);
    for (int i = 0; i < kBooks; ++i) {
      std::size_t size = 20000 + random() % 200000;
      sizes.push_back(size);
      std::string key = std::to_string(i);
      switch (i % 4) {
        case 0:
        case 1:
          cut_at[i] = 1 + random() % (size - 1);
          mirror.plan(key, {{Fault::cut, cut_at[i]}});
          break;
        case 2:
          mirror.plan(key, {{i % 8 == 2 ? Fault::busy : Fault::error}});
          break;
        default:
          mirror.plan(key, {{Fault::busy}, {Fault::cut, size / 3}});
          cut_at[i] = size / 3;
      }
      download_file(mirror.url(key, size), dir.path(), key + ".rar", log_.routine(calls + i), log_.states(calls + i));
    }
    test::wait_until_settled();
    for (int i = 0; i < kBooks; ++i) {
      std::string key = std::to_string(i);
      EXPECT_TRUE(test::read_file(dir.path() + "/" + key + ".rar") == body_of(sizes[i]))
          << "book " << i << ": " << log_.last_state(calls + i).detail;
      EXPECT_EQ(log_.last_state(calls + i).state, TaskState::complete) << "book " << i;
      ASSERT_FALSE(log_.of(calls + i).empty()) << "book " << i;
      EXPECT_EQ(log_.of(calls + i).back().percent, 100) << "book " << i;
      auto requests = mirror.requests_of(key);
      ASSERT_GE(requests.size(), 2u) << "book " << i;
      if (cut_at[i] > 0) {
        // The try after the cut asks for the rest of the version it holds.
        const auto& after_cut = requests.back();
        EXPECT_EQ(after_cut.range, "bytes=" + std::to_string(cut_at[i]) + "-") << "book " << i;
        EXPECT_EQ(after_cut.if_range, "\"v1\"") << "book " << i;
      }
      EXPECT_EQ(log_.last_state(calls + i).attempt, static_cast<std::int32_t>(requests.size())) << "book " << i;
    }
    EXPECT_EQ(test::entries_in(dir.path()), static_cast<std::size_t>(kBooks)) << "a part file was left";
  }
}

// Between a cut and the next try the archive changes, the mirror ignores
// the range, or it answers another range than the one asked for: never are
// bytes of two versions, or of two places, joined.
TEST_F(DownloadFileTest, ACutArchiveIsNeverJoinedWithOtherBytes) {
  using Fault = test::FlakyMirror::Fault;
  test::FlakyMirror mirror;
  struct Case {
    const char* name;
    std::vector<Fault> plan;
    int version;  // of the archive that must arrive
  };
  const std::vector<Case> cases = {
      {"changed between the tries", {{Fault::cut, 30000}, {Fault::change}}, 2},
      {"range ignored", {{Fault::cut, 30000}, {Fault::ignore_range}}, 1},
      {"another range answered", {{Fault::cut, 30000}, {Fault::wrong_range}}, 1},
  };
  constexpr std::size_t kSize = 90000;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    mirror.plan(std::to_string(i), cases[i].plan);
    int call = static_cast<int>(i);
    download_file(mirror.url(std::to_string(i), kSize), folder(), std::to_string(i) + ".rar", log_.routine(call),
                  log_.states(call));
  }
  test::wait_until_settled();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(test::read_file(folder() + std::to_string(i) + ".rar") == test::version_of(kSize, cases[i].version))
        << cases[i].name;
    EXPECT_EQ(log_.last_state(static_cast<int>(i)).state, TaskState::complete)
        << cases[i].name << ": " << log_.last_state(static_cast<int>(i)).detail;
  }
  EXPECT_EQ(test::entries_in(folder()), cases.size()) << "a part file was left";
}

// A part file left by an earlier run: resumed when it carries this URL and
// a validator the mirror still answers to; otherwise started over, and a
// link at the part name is never followed.
TEST_F(DownloadFileTest, APartFileFromAnEarlierRunIsResumedOrReplaced) {
  test::FlakyMirror mirror;
  test::TempFolder outside;
  constexpr std::size_t kSize = 60000;
  auto leave_part = [&](const std::string& name, const std::string& data, const std::string& origin,
                        const std::string& validator) {
    std::string part = folder() + name + ".part";
    std::ofstream(part, std::ios::binary) << data;
    if (!origin.empty()) setxattr(part.c_str(), downloads::kOriginAttribute, origin.data(), origin.size(), 0);
    if (!validator.empty())
      setxattr(part.c_str(), downloads::kValidatorAttribute, validator.data(), validator.size(), 0);
  };
  struct Case {
    const char* key;
    std::string asked_range;  // of the one request made
  };
  const std::vector<Case> cases = {
      {"resumed", "bytes=20000-"},
      {"another-origin", ""},
      {"no-validator", ""},
      {"an-old-version", "bytes=20000-"},  // If-Range no longer matches: the whole archive
      {"longer-than-the-archive", "bytes=70000-"},
      {"a-link", ""},
  };
  const std::string half = body_of(kSize).substr(0, 20000);
  leave_part("0.rar", half, mirror.url("resumed", kSize), "\"v1\"");
  leave_part("1.rar", half, mirror.url("elsewhere", kSize), "\"v1\"");
  leave_part("2.rar", half, mirror.url("no-validator", kSize), "");
  leave_part("3.rar", std::string(20000, 'o'), mirror.url("an-old-version", kSize), "\"v0\"");
  leave_part("4.rar", body_of(70000), mirror.url("longer-than-the-archive", kSize), "\"v1\"");
  std::ofstream(outside.path() + "/target") << "untouched";
  fs::create_symlink(outside.path() + "/target", folder() + "5.rar.part");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int call = static_cast<int>(i);
    download_file(mirror.url(cases[i].key, kSize), folder(), std::to_string(i) + ".rar", log_.routine(call),
                  log_.states(call));
  }
  test::wait_until_settled();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(test::read_file(folder() + std::to_string(i) + ".rar") == body_of(kSize)) << cases[i].key;
    auto requests = mirror.requests_of(cases[i].key);
    ASSERT_FALSE(requests.empty()) << cases[i].key;
    EXPECT_EQ(requests.front().range, cases[i].asked_range) << cases[i].key;
  }
  EXPECT_EQ(test::read_file(outside.path() + "/target"), "untouched");
  EXPECT_EQ(test::entries_in(folder()), cases.size()) << "a part file was left";
  EXPECT_EQ(downloads::ArchiveFile::origin_of(folder() + "0.rar"), mirror.url("resumed", kSize))
      << "the archive carries its origin";
}

// A mirror that refuses everything: each book gives up after its last try,
// refused by the mirror, and the waits hold no socket.
TEST_F(DownloadFileTest, AMirrorThatIsAlwaysBusyIsGivenUpAfterTheLastTry) {
  using Fault = test::FlakyMirror::Fault;
  test::FlakyMirror mirror;
  constexpr int kBooks = 6;
  for (int i = 0; i < kBooks; ++i) {
    mirror.plan(std::to_string(i), std::vector<Fault>(downloads::kMostTries + 2, Fault{Fault::busy}));
    download_file(mirror.url(std::to_string(i), 5000), folder(), std::to_string(i) + ".rar", log_.routine(i),
                  log_.states(i));
  }
  test::wait_until_settled();
  for (int i = 0; i < kBooks; ++i) {
    TaskStatus last = log_.last_state(i);
    EXPECT_EQ(last.state, TaskState::failed) << "book " << i;
    EXPECT_EQ(last.reason, FailureReason::refused) << "book " << i;
    EXPECT_EQ(mirror.requests_of(std::to_string(i)).size(), static_cast<std::size_t>(downloads::kMostTries))
        << "book " << i;
    EXPECT_TRUE(log_.of(i).empty()) << "book " << i;
  }
  EXPECT_EQ(test::entries_in(folder()), 0u);
  EXPECT_EQ(downloads::running_transfers(), 0);
}

TEST_F(DownloadFileTest, BytesBeyondTheAnnouncedLengthAreDropped) {
  test::TestServer server;
  download_file(server.base() + "/excess/6000", folder(), "excess.rar", log_.routine(0));
  test::wait_until_settled();
  EXPECT_TRUE(read_file(folder() + "excess.rar") == body_of(6000));
  expect_complete_sequence(log_.of(0), 6000, "excess");
}

}  // namespace
}  // namespace quill
