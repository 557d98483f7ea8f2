#include "downloads/dispatcher.h"

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "downloads/download_worker.h"
#include "downloads/end_of_downloads.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/toolkit.h"
#include "text/text_rules.h"

namespace quill {

std::mutex batch_lock;
std::atomic<std::int32_t> active_workers{0};

}  // namespace quill

namespace quill::downloads {

void worker_ended() {
  active_workers.fetch_sub(1);
  active_workers.notify_all();
}

}  // namespace quill::downloads

namespace quill {

void dispatch_downloads() {
  constexpr std::string_view kNextRow = "编辑框2";
  constexpr std::string_view kLimit = "编辑框3";
  constexpr std::string_view kCatalogue = "列表";
  constexpr std::string_view kHint = "标签_提示";

  // The batch is open work from the click, also while it waits for an
  // earlier batch, so that overlapping batches end with one end hint.
  downloads::open_batch_work();
  std::lock_guard batch(batch_lock);
  platform::ComScope com;
  for (;;) {
    std::int32_t n = decimal_value(toolkit::get_text_property(kNextRow));
    if (n > toolkit::list_view_count(kCatalogue)) break;
    // A limit below 1 would wait for ever for a worker that never started.
    std::int32_t limit = std::max(1, decimal_value(toolkit::get_text_property(kLimit)));
    std::int32_t alive = active_workers.load();
    if (alive >= limit) {
      // Sleeps until a worker ends, then checks everything again.
      active_workers.wait(alive);
      continue;
    }
    n = decimal_value(toolkit::get_text_property(kNextRow));
    bool started = true;
    // Open until the worker has registered its transfer (or found its row
    // unticked), so that the end hint cannot come before the transfer ends.
    downloads::open_batch_work();
    try {
      std::thread([row = n - 1] {
        download_row(row);
        downloads::close_batch_work();
      }).detach();
    } catch (const std::system_error&) {
      started = false;
      downloads::close_batch_work();
    }
    toolkit::set_text_property(
        kHint, gbk("提示： 正在批量添加下载... 执行第 ") + toolkit::get_text_property(kNextRow) + gbk(" 个书籍."));
    toolkit::set_text_property(kNextRow,
                               std::to_string(std::int64_t{decimal_value(toolkit::get_text_property(kNextRow))} + 1));
    if (started) active_workers.fetch_add(1);
  }
  toolkit::set_text_property(kNextRow, "1");
  toolkit::set_text_property(kHint, gbk("提示： 软件批量完毕，请继续操作!"));
  // After the hint above: the end hint, when it comes, follows it.
  downloads::close_batch_work();
}

}  // namespace quill
