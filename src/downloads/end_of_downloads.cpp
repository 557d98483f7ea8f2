#include "downloads/end_of_downloads.h"

#include <mutex>

#include "platform/codepage.h"
#include "platform/toolkit.h"

namespace quill::downloads {
namespace {

// Guards everything below.
std::mutex end_hint_lock;
std::int64_t open_work = 0;  // dispatchers, workers and transfers not yet ended
std::int64_t ended_complete = 0;
std::int64_t ended_failed = 0;

// Called with end_hint_lock held, after a piece of work closed.
void end_if_last() {
  if (open_work > 0) return;
  open_work = 0;
  if (ended_complete + ended_failed > 0)
    toolkit::set_text_property("标签_提示", end_of_downloads_hint(ended_complete, ended_failed));
  ended_complete = 0;
  ended_failed = 0;
}

}  // namespace

std::string end_of_downloads_hint(std::int64_t complete, std::int64_t failed) {
  return gbk("提示： 下载结束：") + std::to_string(complete) + gbk(" 本完成，") + std::to_string(failed) +
         gbk(" 本失败");
}

void open_batch_work() {
  std::lock_guard lock(end_hint_lock);
  ++open_work;
}

void close_batch_work() {
  std::lock_guard lock(end_hint_lock);
  // After a reset a late close finds nothing open.
  if (open_work == 0) return;
  --open_work;
  end_if_last();
}

void transfer_opened() { open_batch_work(); }

void transfer_withdrawn() { close_batch_work(); }

void transfer_ended(bool failed) {
  std::lock_guard lock(end_hint_lock);
  if (open_work == 0) return;
  ++(failed ? ended_failed : ended_complete);
  --open_work;
  end_if_last();
}

void reset_end_of_downloads() {
  std::lock_guard lock(end_hint_lock);
  open_work = 0;
  ended_complete = 0;
  ended_failed = 0;
}

}  // namespace quill::downloads
