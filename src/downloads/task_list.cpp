/*
 * Keeps the process-wide task vector beside the rows of the download list and turns download
 * reports, which number tasks from 1, into field updates and row repaints. Each routine changes
 * tasks under task_list_lock and sends list-box messages or paints only after releasing it. A
 * task's transfer is opened with downloads before the task can be seen, withdrawn if no task was
 * added, and ended at its first change into complete or failed.
 */
#include "downloads/task_list.h"

#include <atomic>
#include <limits>

#include "downloads/end_of_downloads.h"
#include "platform/toolkit.h"

namespace quill {
namespace {

constexpr std::string_view kDownloadList = "列表框";

// Atomic so the painter may be installed from any thread while rows are painted; null paints
// nothing.
std::atomic<RowPainter> row_painter{nullptr};

bool has_ended(TaskState state) { return state == TaskState::complete || state == TaskState::failed; }

// Called without task_list_lock: painting sends messages to the list box.
void repaint_row(std::int32_t index) {
  // The selection is read at each paint, so a row is drawn selected only while it is the current
  // selection.
  bool selected = toolkit::get_property(kDownloadList, toolkit::Property::current_selection) == index;
  if (RowPainter paint = row_painter.load()) paint(toolkit::control_handle(kDownloadList), index, selected);
}

}  // namespace

std::vector<DownloadTask> download_tasks;
std::mutex task_list_lock;
std::mutex registration_lock;

void set_row_painter(RowPainter painter) { row_painter.store(painter); }

void register_download_task(std::int32_t position, bool insert, const std::string& title, const std::string& folder) {
  DownloadTask task{title, folder, 0, 0, 0, {}};
  // Open before another thread can see the task (and end it), so that its
  // end never comes before its start.
  downloads::transfer_opened();
  bool added = true;
  {
    std::lock_guard lock(task_list_lock);
    if (!insert) {
      download_tasks.push_back(std::move(task));
    } else if (position >= 0 && static_cast<std::size_t>(position) <= download_tasks.size()) {
      download_tasks.insert(download_tasks.begin() + position, std::move(task));
    } else {
      added = false;
    }
  }
  // An out-of-range position adds no task, so the transfer opened above is withdrawn again.
  if (!added) downloads::transfer_withdrawn();
  if (!insert) {
    toolkit::list_box_add(kDownloadList, "");
  } else {
    toolkit::list_box_insert(kDownloadList, position, "");
  }
}

void on_download_progress(std::int32_t download_number, std::int64_t total_bytes, std::int32_t percent,
                          std::int64_t elapsed_ms) {
  // Report number 1 is index 0; numbers of 0 or below give a negative index, which the check
  // rejects.
  std::int64_t index = static_cast<std::int64_t>(download_number) - 1;
  std::string title;
  std::string folder;
  {
    // The texts are copied under the lock and it is released before the call below, which takes
    // the same non-recursive mutex.
    std::lock_guard lock(task_list_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= download_tasks.size()) return;
    title = download_tasks[index].title;
    folder = download_tasks[index].folder;
  }
  // For example, 5,000,000,000 bytes give 4,882,812 KB; only totals past INT32_MAX KB are capped.
  std::int64_t size_kb = std::min<std::int64_t>(total_bytes / 1024, std::numeric_limits<std::int32_t>::max());
  update_download_task(static_cast<std::int32_t>(index), title, folder, percent, static_cast<std::int32_t>(size_kb),
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(elapsed_ms)));
}

void on_download_state(std::int32_t download_number, const TaskStatus& status) {
  std::int64_t index = static_cast<std::int64_t>(download_number) - 1;
  // The first change to complete or failed ends the task's transfer.
  bool ended = false;
  {
    std::lock_guard lock(task_list_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= download_tasks.size()) return;
    // True only when the stored state had not ended, so a second failed report for a task gives
    // false.
    ended = !has_ended(download_tasks[index].status.state) && has_ended(status.state);
    download_tasks[index].status = status;
  }
  repaint_row(static_cast<std::int32_t>(index));
  // After the repaint, so the row reads its last state before the hint says
  // that everything has ended.
  if (ended) downloads::transfer_ended(status.state == TaskState::failed);
}

void update_download_task(std::int32_t index, const std::string& title, const std::string& folder, std::int32_t percent,
                          std::int32_t size_kb, std::int32_t time_ms) {
  {
    std::lock_guard lock(task_list_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= download_tasks.size()) return;
    DownloadTask& task = download_tasks[index];
    // Empty texts keep the task's current ones.
    if (!title.empty()) task.title = title;
    if (!folder.empty()) task.folder = folder;
    task.percent = percent;
    task.size_kb = size_kb;
    task.time_ms = time_ms;
  }
  repaint_row(index);
}

void release_download_tasks() {
  {
    std::lock_guard lock(task_list_lock);
    // Swapping with an empty vector frees the storage, not just the elements.
    std::vector<DownloadTask>().swap(download_tasks);
  }
  downloads::reset_end_of_downloads();
}

}  // namespace quill
