/*
 * Turns a download task's state into the row's system-text line and its UTF-8 tooltip. The fixed
 * texts are converted once in a shared StateTexts and reused on every paint. download_row_tool_tip
 * copies the task under task_list_lock, so the formatting runs without holding the lock.
 */
#include "presentation/row_state_text.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "downloads/task_list.h"
#include "platform/codepage.h"
#include "presentation/download_item_painter.h"

namespace quill::presentation {

const char* failure_reason_words(FailureReason reason) {
  // Each whole in the 170-pixel line after "失败：" with the 12-pixel font.
  switch (reason) {
    case FailureReason::none:
      return "原因不明";
    case FailureReason::not_found:
      return "找不到文件";
    case FailureReason::refused:
      return "服务器拒绝";
    case FailureReason::server_error:
      return "服务器出错";
    case FailureReason::bad_response:
      return "服务器回应无效";
    case FailureReason::connection_cut:
      return "连接中断";
    case FailureReason::time_out:
      return "超时";
    case FailureReason::disk_full:
      return "磁盘已满";
    case FailureReason::write_failed:
      return "无法写入文件";
    case FailureReason::folder_missing:
      return "下载目录不存在";
    case FailureReason::name_unusable:
      return "文件名不可用";
  }
  return "原因不明";
}

namespace {

// failed is indexed by the reason's numeric value, so every reason gets a text only while
// name_unusable stays the last one.
constexpr int kReasons = static_cast<int>(FailureReason::name_unusable) + 1;

// The texts as system text, converted once: a state costs no more to paint
// than progress.
struct StateTexts {
  std::string waiting = gbk("等待中");
  std::string retry = gbk(" 重试 ");
  std::array<std::string, kReasons> failed;
  StateTexts() {
    for (int reason = 0; reason < kReasons; ++reason)
      failed[static_cast<std::size_t>(reason)] =
          gbk(std::string("失败：") + failure_reason_words(FailureReason(reason)));
  }
};

const StateTexts& state_texts() {
  // Built on first use; the language guarantees this initialisation happens once, even with
  // several threads.
  static const StateTexts texts;
  return texts;
}

bool under_way(const DownloadTask& task) { return task.percent != 0 || task.size_kb != 0 || task.time_ms != 0; }

}  // namespace

std::string row_state_text(const DownloadTask& task) {
  const TaskStatus& status = task.status;
  const StateTexts& texts = state_texts();
  switch (status.state) {
    case TaskState::waiting:
      // A waiting task that has already reported progress falls through to the size-and-time line.
      if (!under_way(task)) return texts.waiting;
      break;
    case TaskState::downloading:
    case TaskState::complete:
      break;
    case TaskState::retrying: {
      // Negative waits count as 0 and the rest rounds up to whole seconds: 3001 ms gives 4, 3000
      // gives 3.
      const std::int64_t wait_s = (std::max<std::int64_t>(0, status.retry_in_ms) + 999) / 1000;
      return size_and_time_text(task.size_kb, task.time_ms) + texts.retry + std::to_string(status.attempt) + "/" +
             std::to_string(status.attempts) + " (" + std::to_string(wait_s) + "S)";
    }
    case TaskState::failed: {
      const auto reason = static_cast<std::size_t>(status.reason);
      // A reason outside the table gets the text of reason 0.
      return reason < texts.failed.size() ? texts.failed[reason] : texts.failed[0];
    }
  }
  return size_and_time_text(task.size_kb, task.time_ms);
}

std::string row_tool_tip_text(const DownloadTask& task) {
  const TaskState state = task.status.state;
  if (state != TaskState::failed && state != TaskState::retrying) return {};
  // The line is system text, so it is converted before the UTF-8 detail is appended.
  std::string text = platform::gbk_to_utf8(row_state_text(task));
  if (!task.status.detail.empty()) text += "\n" + task.status.detail;
  return text;
}

std::string download_row_tool_tip(int row) {
  DownloadTask task;
  {
    std::lock_guard hold(task_list_lock);
    // The bounds check and the copy happen under the same lock, so the list cannot shrink between
    // them.
    if (row < 0 || static_cast<std::size_t>(row) >= download_tasks.size()) return {};
    task = download_tasks[static_cast<std::size_t>(row)];
  }
  return row_tool_tip_text(task);
}

}  // namespace quill::presentation
