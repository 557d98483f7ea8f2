/*
 * Keeps the mirror base and the download folder as overrides under settings_mutex, each falling
 * back to a default while empty. download_row reads one catalogue row as a single snapshot, builds
 * the archive URL from the mirror base and the id in cell 4, passes ticked rows to begin_download
 * and then calls worker_ended. begin_download, under registration_lock, claims an archive name,
 * registers the task and starts download_file.
 */
#include "downloads/download_worker.h"

#include <mutex>

#include "downloads/archive_claims.h"
#include "downloads/archive_file_name.h"
#include "downloads/dispatcher.h"
#include "downloads/download_file.h"
#include "downloads/task_list.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/toolkit.h"
#include "quill_config.h"
#include "text/text_extraction.h"

namespace quill::downloads {
namespace {

std::mutex settings_mutex;
std::string mirror_override;
std::string folder_override;

}  // namespace

void set_mirror_base(const std::string& base) {
  std::lock_guard lock(settings_mutex);
  mirror_override = base;
}

std::string mirror_base() {
  std::lock_guard lock(settings_mutex);
  // Setting an empty base restores the configured default.
  return mirror_override.empty() ? std::string(config::kMirrorBase) : mirror_override;
}

void set_download_folder(const std::string& folder) {
  std::lock_guard lock(settings_mutex);
  folder_override = folder;
}

std::string download_folder() {
  {
    std::lock_guard lock(settings_mutex);
    // Returns from inside the block, so program_folder() runs after the lock is released.
    if (!folder_override.empty()) return folder_override;
  }
  return toolkit::program_folder() + "/Download/";
}

}  // namespace quill::downloads

namespace quill {

void download_row(std::int32_t row) {
  platform::ComScope com;
  constexpr std::string_view kCatalogue = "列表";
  const toolkit::RowSnapshot cells = toolkit::read_row(kCatalogue, row);
  const std::string& name = cells.cell(1);
  std::string id = text_between(cells.cell(4), "com/", ".html");
  std::string url = downloads::mirror_base() + "/file/" + id + "_1.rar";
  if (cells.tick == 1) begin_download(url, name, id);
  // Reached whether or not the row was ticked, so each row decrements active_workers exactly once.
  downloads::worker_ended();
}

void begin_download(const std::string& url, const std::string& name, const std::string& book_id) {
  std::string folder = downloads::download_folder();
  std::lock_guard lock(registration_lock);
  // Two books with one title both stay: the later takes "<title> (2).rar",
  // and its row says so.
  downloads::ArchiveClaim claim =
      downloads::claim_archive_name(folder, downloads::archive_file_name(name, book_id), url);
  // For example, copy 2 of "name" gives the title "name (2)", while copy 1 keeps the plain name.
  std::string title = claim.copy == 1 ? name : name + " (" + std::to_string(claim.copy) + ")";
  register_download_task(0, false, title, platform::utf8_to_gbk(folder));
  download_file(url, folder, claim.file_name, on_download_progress, on_download_state);
}

}  // namespace quill
