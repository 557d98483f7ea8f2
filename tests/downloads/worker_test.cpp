/*
 * Tests the code that turns catalogue rows into downloads, and the dispatcher that runs the ticked
 * rows in batches, against a loopback TestServer and a FakeToolkit. The fixture points the mirror
 * base and the download folder at a fresh server and temporary folder. It also records how many
 * tasks already exist, because the task list is global and only grows across tests. Worker tests
 * call download_row or begin_download directly, then check each archive's bytes, its task fields
 * and the paths requested. Dispatcher tests run dispatch_downloads on threads under a WorkerHold,
 * so the most workers alive at once can be compared with the limit, and the hints shown can be
 * checked in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <thread>

#include "downloads/dispatcher.h"
#include "downloads/download_worker.h"
#include "downloads/fake_toolkit.h"
#include "downloads/report_log.h"
#include "downloads/task_list.h"
#include "downloads/temp_folder.h"
#include "downloads/test_server.h"
#include "downloads/worker_hold.h"
#include "platform/codepage.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using test::body_of;
using test::read_file;

// Returns a copy taken under task_list_lock, so a worker still writing reports cannot change it
// while the test reads it; at() throws if the index is past the end.
DownloadTask task_copy(std::size_t index) {
  std::lock_guard lock(task_list_lock);
  return download_tasks.at(index);
}
std::size_t task_count() {
  std::lock_guard lock(task_list_lock);
  return download_tasks.size();
}

// Polls active_workers every 2 ms for up to 30 s, then fails the test if any worker is still
// counted, so later checks never read a half-finished task list.
void wait_for_workers() {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (active_workers.load() != 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(active_workers.load(), 0);
}

// Every test registers only through begin_download, so task i keeps download
// number i + 1 across the tests of this executable.
class WorkerTest : public ::testing::Test {
 protected:
  // Tasks from earlier tests stay in the global list, so every index in a test is taken relative
  // to first_task_.
  void SetUp() override {
    downloads::set_mirror_base(server_.base());
    downloads::set_download_folder(folder());
    first_task_ = task_count();
  }
  // Waits for workers and then for transfers, so that nothing from this test writes into the next
  // test's folder or task list.
  void TearDown() override {
    wait_for_workers();
    test::wait_until_settled();
  }
  std::string folder() const { return dir_.path() + "/"; }

  test::TempFolder dir_;
  test::TestServer server_;
  test::FakeToolkit toolkit_;
  std::size_t first_task_ = 0;
};

TEST_F(WorkerTest, TickedRowsBecomeArchivesUnderTheirNames) {
  struct Case {
    const char* name;
    std::string book;  // UTF-8
    std::string detail;
    int ticked;
    std::string path;  // requested from the mirror; empty when none
  };
  // The id requested is the text after the first "com/" and before the first ".html" of the detail
  // link, so "b.com/9.html.html" asks for "/file/b.com/9_1.rar", and a link with no "com/" asks
  // with an empty id.
  const std::vector<Case> cases = {
      {"plain", "plain", "http://127.0.0.1:1/book.com/12345.html", 1, "/file/12345_1.rar"},
      {"Chinese name", "测试书", "http://127.0.0.1/book.com/777.html", 1, "/file/777_1.rar"},
      {"first com/, next .html", "twice", "http://x.com/b.com/9.html.html", 1, "/file/b.com/9_1.rar"},
      {"no com/", "nocom", "http://127.0.0.1/book/5.html", 1, "/file/_1.rar"},
      {"unticked", "skipped", "http://x.com/4.html", 0, ""},
  };
  for (const Case& c : cases) toolkit_.add_row(gbk(c.book), c.detail, c.ticked);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // download_row is called directly here, so this raises the count that wait_for_workers later
    // waits to see fall back to zero.
    active_workers.fetch_add(1);  // as the dispatcher does
    download_row(static_cast<std::int32_t>(i));
  }
  wait_for_workers();
  test::wait_until_settled();
  auto paths = server_.paths();
  std::size_t task = first_task_;
  for (const Case& c : cases) {
    if (c.path.empty()) {
      EXPECT_FALSE(fs::exists(folder() + c.book + ".rar")) << c.name;
      continue;
    }
    EXPECT_NE(std::find(paths.begin(), paths.end(), c.path), paths.end()) << c.name << " asked for " << c.path;
    // Strips the 6-character "/file/" prefix and the 6-character "_1.rar" suffix to get the id,
    // whose length sets the body size: "12345" gives 1000 + 5 * 777 = 4885 bytes.
    std::string id = c.path.substr(6, c.path.size() - 6 - 6);
    std::string body = body_of(1000 + id.size() * 777);
    EXPECT_TRUE(read_file(folder() + c.book + ".rar") == body) << c.name << ": archive differs from the body";
    ASSERT_LT(task, task_count()) << c.name;
    DownloadTask t = task_copy(task++);
    EXPECT_EQ(t.title, gbk(c.book)) << c.name;
    EXPECT_EQ(t.folder, folder()) << c.name;
    EXPECT_EQ(t.percent, 100) << c.name;
    // size_kb is whole KiB rounded down: 4885 / 1024 gives 4.
    EXPECT_EQ(t.size_kb, static_cast<std::int32_t>(body.size() / 1024)) << c.name;
  }
  // The unticked row comes last in the cases, so any extra task past the ticked ones belongs to
  // it.
  EXPECT_EQ(task_count(), task) << "an unticked row got a task";
  EXPECT_EQ(toolkit_.download_rows(), static_cast<int>(task - first_task_));
  EXPECT_EQ(paths.size(), task - first_task_);
}

// Names that cannot serve as file names as they are: each book still gets
// its archive, inside the folder, under a name made from its title or id; the
// task keeps the title as it is.
TEST_F(WorkerTest, AwkwardNamesStillGetTheirArchives) {
  struct Case {
    std::string name;  // UTF-8
    std::string file;  // UTF-8, in the download folder
  };
  // Empty, dot-only and blank names fall back to the id passed as the third argument (i + 1).
  // Slashes become full-width characters and a tab becomes an underscore, so every file stays
  // inside the folder.
  const std::vector<Case> cases = {
      {"", "1.rar"},        {".", "2.rar"},      {"..", "3.rar"},
      {"   ", "4.rar"},     {"a/b", "a／b.rar"}, {"../escape", "．.／escape.rar"},
      {"a\\b", "a\\b.rar"}, {"x\ty", "x_y.rar"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    begin_download(server_.base() + "/size/" + std::to_string(3000 + i), gbk(cases[i].name), std::to_string(i + 1));
  }
  test::wait_until_settled();
  ASSERT_EQ(task_count(), first_task_ + cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    DownloadTask t = task_copy(first_task_ + i);
    EXPECT_EQ(t.title, gbk(c.name)) << "name '" << c.name << "'";
    EXPECT_EQ(t.percent, 100) << "name '" << c.name << "'";
    EXPECT_TRUE(read_file(folder() + c.file) == body_of(3000 + i)) << "name '" << c.name << "': no archive " << c.file;
  }
  EXPECT_EQ(test::entries_in(folder()), cases.size());
  // "../escape" must not land in the folder's parent.
  EXPECT_FALSE(fs::exists(fs::path(dir_.path()).parent_path() / "escape.rar"));
}

// A scraper inserting rows in front of the worker's row between any two of
// its reads: the name, the link and the tick it uses still belong to one
// book (reads of single cells would pair the name of one book with the link
// of the next).
TEST_F(WorkerTest, RowIsReadAsOneSnapshotWhileRowsAreInsertedInFront) {
  toolkit_.add_row(gbk("第一本"), "http://127.0.0.1/book.com/1.html", 1);
  int inserted = 0;
  // Runs after each catalogue read and puts a new row in front of the one being read, so row 0 no
  // longer holds the first book. The ticks alternate between inserted rows.
  toolkit_.set_after_catalogue_read([&] {
    ++inserted;
    // Ids of growing length give each inserted book a body size of its own, so a wrong pairing
    // would show in the archive's bytes.
    std::string id(static_cast<std::size_t>(inserted) + 1, '2');  // "22", "222", ...: a body of its own
    toolkit_.insert_row_in_front(gbk("插入") + id, "http://127.0.0.1/book.com/" + id + ".html", inserted % 2);
  });
  active_workers.fetch_add(1);  // as the dispatcher does
  download_row(0);
  // Cleared once download_row has returned, so nothing is inserted while the test waits and
  // checks.
  toolkit_.set_after_catalogue_read({});
  wait_for_workers();
  test::wait_until_settled();

  ASSERT_EQ(task_count(), first_task_ + 1);
  DownloadTask t = task_copy(first_task_);
  EXPECT_EQ(t.title, gbk("第一本"));
  EXPECT_EQ(t.percent, 100);
  // Exactly one request, for the first book's id, means no inserted row's link was used.
  EXPECT_EQ(server_.paths(), std::vector<std::string>{"/file/1_1.rar"});
  EXPECT_TRUE(read_file(folder() + "第一本.rar") == body_of(1000 + 777)) << "another book's archive";
  EXPECT_EQ(test::entries_in(folder()), 1u);
}

TEST_F(WorkerTest, WorkersRegisteringAtOnceGetTheirOwnReports) {
  constexpr int kWorkers = 24;
  // The latch releases all 24 threads together, so their registrations race. Body size k * 2048
  // gives a size_kb of 2k, so a task that took another worker's reports shows a wrong size.
  std::latch go(kWorkers);
  std::vector<std::thread> workers;
  for (int k = 1; k <= kWorkers; ++k) {
    workers.emplace_back([&, k] {
      go.arrive_and_wait();
      begin_download(server_.base() + "/size/" + std::to_string(k * 2048), "t" + std::to_string(k), std::to_string(k));
    });
  }
  for (auto& w : workers) w.join();
  test::wait_until_settled();
  ASSERT_EQ(task_count(), first_task_ + kWorkers);
  for (int i = 0; i < kWorkers; ++i) {
    DownloadTask t = task_copy(first_task_ + i);
    // Tasks may be registered in any order, so k is read back from the title "t<k>" rather than
    // taken from the index.
    int k = std::stoi(t.title.substr(1));
    EXPECT_EQ(t.size_kb, 2 * k) << t.title << " got another download's reports";
    EXPECT_EQ(t.percent, 100) << t.title;
    EXPECT_TRUE(read_file(folder() + t.title + ".rar") == body_of(k * 2048)) << t.title << ": archive differs";
  }
}

class DispatcherTest : public WorkerTest {};

// One numbered progress hint per row, then the batch-done hint. The end-of-download hint is
// checked on its own, since it carries more text.
std::vector<std::string> expected_hints(int rows) {
  std::vector<std::string> hints;
  for (int i = 1; i <= rows; ++i) {
    hints.push_back(gbk("提示： 正在批量添加下载... 执行第 ") + std::to_string(i) + gbk(" 个书籍."));
  }
  hints.push_back(gbk("提示： 软件批量完毕，请继续操作!"));
  return hints;
}

TEST_F(DispatcherTest, AnEmptyCatalogueEndsAtOnce) {
  // The value set here must be unchanged after an empty batch.
  toolkit::set_text_property("编辑框2", "1");
  dispatch_downloads();
  EXPECT_EQ(toolkit_.hints(), expected_hints(0));
  EXPECT_EQ(toolkit::get_text_property("编辑框2"), "1");
}

TEST_F(DispatcherTest, TwoClicksRunTwoFullBatchesWithinTheLimit) {
  constexpr int kRows = 40;
  for (int i = 0; i < kRows; ++i) {
    toolkit_.add_row("b" + std::to_string(i), "http://x.com/book.com/" + std::to_string(i) + ".html", i % 3 != 0);
  }
  std::atomic<int> dispatchers_done{0};
  test::WorkerHold hold;
  // Both dispatchers start on separate threads while the hold keeps the registration lock.
  std::thread first([&] {
    dispatch_downloads();
    dispatchers_done.fetch_add(1);
  });
  std::thread second([&] {
    dispatch_downloads();
    dispatchers_done.fetch_add(1);
  });
  // Workers are let through only once 5 are alive, so a dispatcher that exceeded the limit would
  // show more than 5.
  const int most = hold.run(5, [&] { return dispatchers_done.load() == 2 && active_workers.load() == 0; });
  first.join();
  second.join();
  wait_for_workers();
  test::wait_until_settled();

  auto twice = expected_hints(kRows);
  auto once = twice;
  // The expected hints are both batches' lists one after the other, not mixed, so the second
  // batch's hints must start only after the first's are all shown.
  twice.insert(twice.end(), once.begin(), once.end());
  // Both batches' hints, then one end hint once every transfer has ended.
  auto hints = toolkit_.hints();
  ASSERT_EQ(hints.size(), twice.size() + 1);
  EXPECT_EQ(std::vector<std::string>(hints.begin(), hints.end() - 1), twice);
  EXPECT_EQ(hints.back().rfind(gbk("提示： 下载结束："), 0), 0u);
  EXPECT_EQ(toolkit::get_text_property("编辑框2"), "1");
  EXPECT_EQ(most, 5) << "the limit of 5 was not kept, or never reached";
  // Rows with i % 3 == 0 are unticked: for 40 rows that is (40 + 2) / 3 = 14, leaving 26 ticked
  // rows per batch.
  int ticked = kRows - (kRows + 2) / 3;
  ASSERT_EQ(task_count(), first_task_ + 2 * ticked);
  for (std::size_t i = first_task_; i < task_count(); ++i) {
    DownloadTask t = task_copy(i);
    EXPECT_EQ(t.percent, 100) << t.title;
    EXPECT_TRUE(fs::exists(folder() + t.title + ".rar")) << t.title;
  }
}

TEST_F(DispatcherTest, ALimitBelowOneLetsOneWorkerLiveAtATime) {
  constexpr int kRows = 30;
  for (int i = 0; i < kRows; ++i) {
    toolkit_.add_row("limit" + std::to_string(i), "http://x.com/book.com/" + std::to_string(i) + ".html", i % 2 == 0);
  }
  // Zero, a negative number and a non-number must each behave as a limit of 1.
  for (const char* limit : {"0", "-3", "abc"}) {
    toolkit::set_text_property("编辑框3", limit);
    std::size_t hints_before = toolkit_.hints().size();
    std::atomic<bool> dispatched{false};
    // A fresh hold for each limit; the previous one has already let go for good in run.
    test::WorkerHold hold;
    std::thread dispatcher([&] {
      dispatch_downloads();
      dispatched.store(true);
    });
    // The hold lets workers through once one is alive, so a second live worker would raise most to
    // 2.
    const int most = hold.run(1, [&] { return dispatched.load() && active_workers.load() == 0; });
    dispatcher.join();
    wait_for_workers();
    // The batch's end hint comes once its transfers have ended; waiting for
    // them keeps it out of the next limit's hints.
    test::wait_until_settled();
    EXPECT_EQ(most, 1) << "limit " << limit;
    auto hints = toolkit_.hints();
    ASSERT_EQ(hints.size(), hints_before + expected_hints(kRows).size() + 1) << "limit " << limit;
    EXPECT_EQ(std::vector<std::string>(hints.begin() + static_cast<std::ptrdiff_t>(hints_before), hints.end() - 1),
              expected_hints(kRows))
        << "limit " << limit;
    EXPECT_EQ(hints.back().rfind(gbk("提示： 下载结束："), 0), 0u) << "limit " << limit;
    EXPECT_EQ(toolkit::get_text_property("编辑框2"), "1") << "limit " << limit;
  }
  // Sets the limit to 5, the value the other dispatcher tests keep to.
  toolkit::set_text_property("编辑框3", "5");
}

}  // namespace
}  // namespace quill
