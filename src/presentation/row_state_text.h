#pragma once
// What a download row says about its state: the line in the size-and-time
// rectangle, the colours of a failed row, and the tooltip of a failed or
// retrying row. Every text the row shows for a state is written once here.
//
// Any thread may call these; they keep no state.

#include <cstdint>
#include <string>

#include "downloads/download_task.h"

namespace quill::presentation {

// The row's size-and-time line (system text):
//   waiting, nothing reported yet   "等待中"
//   downloading, complete           size_and_time_text, «1.4MB, 3S»
//   retrying                        «512KB, 3S 重试 2/5 (4S)»: the size and time
//                                   so far, the next try of how many, and the
//                                   wait in whole seconds, rounded up
//   failed                          "失败：" + the reason's words
// A task that has reported progress is under way whatever its state says
// (the progress routine may run just before the state routine).
std::string row_state_text(const DownloadTask& task);

// A few words for a reason, UTF-8 ("找不到文件", "连接中断", ...).
const char* failure_reason_words(FailureReason reason);

// Colours of a failed row's progress frame, bar and line.
inline constexpr std::uint32_t kFailedFrameColour = 0xFFE8A1A1;
inline constexpr std::uint32_t kFailedBarColour = 0xFFE2574C;
inline constexpr std::uint32_t kFailedTextColour = 0xFFC43B30;

// The tooltip of a row, UTF-8: for a failed or retrying row its line, then
// the whole reason (TaskStatus::detail) on the lines below; "" for any other.
std::string row_tool_tip_text(const DownloadTask& task);
// The same for row `row` of the download list, from a copy of its task taken
// under task_list_lock; "" for a row without a task.
std::string download_row_tool_tip(int row);

}  // namespace quill::presentation
