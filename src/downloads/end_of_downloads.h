#pragma once
// The end of the downloads: once the last transfer of every batch has ended
// (complete or failed), "标签_提示" reads
//   "提示： 下载结束：" N " 本完成，" M " 本失败"
// with the counts of the transfers that ended since the previous such hint.
//
// Open work is counted under end_hint_lock: each batch from the moment its
// dispatcher starts (queued dispatchers included) until it has written its
// own last hint, each worker from before its thread starts until it has
// handed its transfer over, and each task from its registration until its
// state first becomes complete or failed. The hint is written by whoever
// closes the last open piece, while it holds the lock, so it always follows
// the dispatcher's "软件批量完毕" hint, comes once for batches that overlap,
// and cannot land after a later batch has started to write its own hints
// (a dispatcher opens its work under the same lock before it writes). Work
// that ended with no transfer at all (a batch of unticked rows) writes
// nothing.
//
// end_hint_lock is the last lock taken: a dispatcher holds batch_lock and a
// worker registration_lock when they call in, but nothing calls in while it
// holds task_list_lock, and no other lock is taken under end_hint_lock.
// Setting the hint's text only queues the widget update, so holding the lock
// across it never waits for the UI thread. Any thread may call these.

#include <cstdint>
#include <string>

namespace quill::downloads {

// A dispatcher or a worker starts or ends.
void open_batch_work();
void close_batch_work();

// A task is being registered; its transfer is open until transfer_ended,
// or withdrawn when no task was added after all.
void transfer_opened();
void transfer_withdrawn();
// A task's state first became complete (failed false) or failed.
void transfer_ended(bool failed);

// The end hint for the counts (system text).
std::string end_of_downloads_hint(std::int64_t complete, std::int64_t failed);

// Forgets all open work and counts (the exit routine empties the task list).
void reset_end_of_downloads();

}  // namespace quill::downloads
