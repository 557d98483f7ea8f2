// The end hint: written once the last transfer of every open batch has ended,
// with the right counts, after the dispatcher's own last hint, driven by state
// changes as the transfer engine reports them. No transfer runs: the rows of
// "列表" are unticked and the tests register the tasks a worker would.
#include "downloads/end_of_downloads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "downloads/dispatcher.h"
#include "downloads/fake_toolkit.h"
#include "downloads/task_list.h"
#include "platform/codepage.h"

namespace quill {
namespace {

std::string batch_done_hint() { return gbk("提示： 软件批量完毕，请继续操作!"); }

bool is_end_hint(const std::string& hint) { return hint.rfind(gbk("提示： 下载结束："), 0) == 0; }

std::vector<std::string> end_hints(const std::vector<std::string>& hints) {
  std::vector<std::string> ends;
  for (const std::string& hint : hints)
    if (is_end_hint(hint)) ends.push_back(hint);
  return ends;
}

void set_state(std::size_t task, TaskState state) {
  TaskStatus status;
  status.state = state;
  if (state == TaskState::failed) status.reason = FailureReason::not_found;
  on_download_state(static_cast<std::int32_t>(task + 1), status);
}

std::size_t task_count() {
  std::lock_guard lock(task_list_lock);
  return download_tasks.size();
}

class EndOfDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override { release_download_tasks(); }
  void TearDown() override {
    // Workers close their work after they end; none may outlive the test.
    wait_for([] { return active_workers.load() == 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    toolkit_.set_on_hint({});
  }
  // Waits up to ten seconds for `done`.
  template <typename Done>
  static bool wait_for(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  }
  void add_unticked_rows(int rows) {
    for (int i = 0; i < rows; ++i) toolkit_.add_row("b" + std::to_string(i), "http://x.com/book.com/1.html", 0);
  }
  void register_task() { register_download_task(0, false, "book", "/dl/"); }

  test::FakeToolkit toolkit_;
};

TEST_F(EndOfDownloadsTest, CountsEveryTransferOnceAndOnlyAfterTheLastHasEnded) {
  for (int i = 0; i < 3; ++i) register_task();
  struct Step {
    std::size_t task;
    TaskState state;
    const char* end_hint;  // the end hint this step writes, or nullptr
  };
  const Step steps[] = {
      {0, TaskState::downloading, nullptr},
      {0, TaskState::complete, nullptr},
      {1, TaskState::retrying, nullptr},
      {1, TaskState::failed, nullptr},
      {2, TaskState::downloading, nullptr},
      {2, TaskState::complete, "提示： 下载结束：2 本完成，1 本失败"},
      // Ended tasks told again (or told otherwise) count no second time.
      {0, TaskState::complete, nullptr},
      {1, TaskState::complete, nullptr},
      {2, TaskState::failed, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "task " << step.task << " state " << static_cast<int>(step.state));
    const std::size_t hints_before = toolkit_.hints().size();
    set_state(step.task, step.state);
    const auto hints = toolkit_.hints();
    if (step.end_hint == nullptr) {
      EXPECT_EQ(hints.size(), hints_before);
    } else {
      ASSERT_EQ(hints.size(), hints_before + 1);
      EXPECT_EQ(hints.back(), gbk(step.end_hint));
    }
  }
  // A later download is a round of its own.
  register_task();
  set_state(3, TaskState::failed);
  EXPECT_EQ(end_hints(toolkit_.hints()), (std::vector<std::string>{gbk("提示： 下载结束：2 本完成，1 本失败"),
                                                                   gbk("提示： 下载结束：0 本完成，1 本失败")}));
}

TEST_F(EndOfDownloadsTest, TheEndHintFollowsTheDispatchersHint) {
  constexpr int kRows = 3;
  add_unticked_rows(kRows);
  for (bool end_before_dispatcher : {true, false}) {
    SCOPED_TRACE(end_before_dispatcher ? "transfers end before the dispatcher's last hint"
                                       : "transfers end after the dispatcher has finished");
    release_download_tasks();
    const std::size_t first_hint = toolkit_.hints().size();
    // The dispatcher's thread registers a task per row, as the workers would,
    // and may end them all before it writes its last hint.
    toolkit_.set_on_hint([&](const std::string& hint) {
      if (hint == batch_done_hint()) {
        if (end_before_dispatcher)
          for (std::size_t i = 0; i < kRows; ++i) set_state(i, i == 0 ? TaskState::failed : TaskState::complete);
      } else if (!is_end_hint(hint)) {
        register_task();
      }
    });
    dispatch_downloads();
    ASSERT_TRUE(wait_for([] { return active_workers.load() == 0; }));
    if (!end_before_dispatcher) {
      EXPECT_EQ(toolkit_.hints().back(), batch_done_hint()) << "an end hint before the transfers ended";
      for (std::size_t i = 0; i < kRows; ++i) set_state(i, i == 0 ? TaskState::failed : TaskState::complete);
    }
    // The last worker may close its work after the dispatcher.
    ASSERT_TRUE(wait_for([&] { return is_end_hint(toolkit_.hints().back()); }));
    toolkit_.set_on_hint({});
    auto hints = toolkit_.hints();
    hints.erase(hints.begin(), hints.begin() + static_cast<std::ptrdiff_t>(first_hint));
    ASSERT_GE(hints.size(), 2u);
    EXPECT_EQ(hints[hints.size() - 2], batch_done_hint());
    EXPECT_EQ(hints.back(), gbk("提示： 下载结束：2 本完成，1 本失败"));
    EXPECT_EQ(end_hints(hints).size(), 1u);
  }
}

TEST_F(EndOfDownloadsTest, OverlappingBatchesEndOnceAfterTheLastTransferOfAll) {
  add_unticked_rows(1);
  // Batch 1 hands over task 0, which is still running when batch 2 starts.
  toolkit_.set_on_hint([&](const std::string& hint) {
    if (hint != batch_done_hint()) register_task();
  });
  dispatch_downloads();
  // Batch 2 hands over task 1; task 0 ends while batch 2 runs.
  toolkit_.set_on_hint([&](const std::string& hint) {
    if (hint != batch_done_hint() && !is_end_hint(hint)) {
      register_task();
      set_state(0, TaskState::complete);
    }
  });
  dispatch_downloads();
  ASSERT_TRUE(wait_for([] { return active_workers.load() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the workers' last step
  EXPECT_TRUE(end_hints(toolkit_.hints()).empty());
  set_state(1, TaskState::failed);
  const auto hints = toolkit_.hints();
  EXPECT_EQ(end_hints(hints), std::vector<std::string>{gbk("提示： 下载结束：1 本完成，1 本失败")});
  EXPECT_EQ(hints.back(), gbk("提示： 下载结束：1 本完成，1 本失败"));
}

// Transfers end on several threads while the dispatcher is still handing
// rows over and writing its last hint: in every order one end hint comes,
// last, with all the counts.
TEST_F(EndOfDownloadsTest, TransfersEndingWhileTheDispatcherFinishesGiveOneEndHint) {
  constexpr int kRows = 24;
  constexpr int kRounds = 20;
  add_unticked_rows(kRows);
  toolkit_.set_on_hint([&](const std::string& hint) {
    if (hint != batch_done_hint() && !is_end_hint(hint)) register_task();
  });
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::size_t first_hint = toolkit_.hints().size();
    const std::size_t first_task = task_count();
    std::atomic<std::size_t> next{first_task};
    std::atomic<bool> stop{false};
    std::vector<std::thread> enders;
    for (int e = 0; e < 3; ++e) {
      enders.emplace_back([&] {
        while (!stop.load()) {
          std::size_t task = next.load();
          if (task < task_count() && next.compare_exchange_strong(task, task + 1)) {
            set_state(task, task % 4 == 0 ? TaskState::failed : TaskState::complete);
          } else {
            std::this_thread::yield();
          }
        }
      });
    }
    std::thread dispatcher(dispatch_downloads);
    dispatcher.join();
    const bool all_ended = wait_for([&] { return next.load() == first_task + kRows; });
    const bool hinted = wait_for([&] {
      auto hints = toolkit_.hints();
      return !hints.empty() && is_end_hint(hints.back());
    });
    stop = true;
    for (std::thread& ender : enders) ender.join();
    ASSERT_TRUE(all_ended);
    ASSERT_TRUE(hinted);
    ASSERT_TRUE(wait_for([] { return active_workers.load() == 0; }));
    auto hints = toolkit_.hints();
    hints.erase(hints.begin(), hints.begin() + static_cast<std::ptrdiff_t>(first_hint));
    std::size_t failed = 0;
    for (std::size_t t = first_task; t < first_task + kRows; ++t) failed += t % 4 == 0 ? 1 : 0;
    const std::string expected = gbk("提示： 下载结束：") + std::to_string(kRows - failed) + gbk(" 本完成，") +
                                 std::to_string(failed) + gbk(" 本失败");
    EXPECT_EQ(end_hints(hints), std::vector<std::string>{expected});
    ASSERT_GE(hints.size(), 2u);
    EXPECT_EQ(hints[hints.size() - 2], batch_done_hint());
  }
}

TEST_F(EndOfDownloadsTest, ABatchWithoutTransfersWritesNoEndHint) {
  add_unticked_rows(4);
  dispatch_downloads();
  ASSERT_TRUE(wait_for([] { return active_workers.load() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(toolkit_.hints().back(), batch_done_hint());
  EXPECT_TRUE(end_hints(toolkit_.hints()).empty());
}

}  // namespace
}  // namespace quill
