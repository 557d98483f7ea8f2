/*
 * Keeps, per archive path and under one mutex, the transfers still unsettled and the newest number
 * whose archive was renamed in. Transfers enter before they run, commit their flushed part file,
 * ask final_report about their 100 %, and then leave. An entry goes once its last transfer leaves.
 */
#include "downloads/archive_names.h"

#include <algorithm>
#include <cerrno>

namespace quill::downloads {

ArchiveNames& ArchiveNames::instance() {
  // Allocated and never deleted, so it stays usable by threads still running while statics are
  // destroyed at exit.
  static ArchiveNames* names = new ArchiveNames();
  return *names;
}

void ArchiveNames::enter(const std::string& path, std::int32_t number, const std::string& url) {
  std::lock_guard lock(mutex_);
  entries_[path].unsettled.push_back({number, url});
}

bool ArchiveNames::commit(ArchiveFile& file, std::int32_t number, const std::string& url, int& error) {
  std::lock_guard lock(mutex_);
  // Preset so that every false return other than a failed rename carries ECANCELED.
  error = ECANCELED;
  if (exiting_) return false;
  auto entry = entries_.find(file.path());
  if (entry == entries_.end()) {
    file.forget();
    return false;
  }
  Entry& e = entry->second;
  // A later number's archive stands. With committed 5 and number 3, the part file is dropped, and
  // the result is true only when transfer 5 fetched the same URL.
  if (e.committed > number) {
    file.forget();
    return e.committed_url == url;
  }
  if (!file.rename_into_place(error)) return false;
  e.committed = number;
  e.committed_url = url;
  return true;
}

ArchiveNames::Final ArchiveNames::final_report(const std::string& path, std::int32_t number, const std::string& url) {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(path);
  if (entry == entries_.end()) return Final::drop;
  const Entry& e = entry->second;
  if (e.committed > number && e.committed_url != url) return Final::drop;
  bool later_other = std::any_of(e.unsettled.begin(), e.unsettled.end(),
                                 [&](const Transfer& t) { return t.number > number && t.url != url; });
  return later_other ? Final::wait : Final::report;
}

void ArchiveNames::leave(const std::string& path, std::int32_t number) {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(path);
  if (entry == entries_.end()) return;
  std::erase_if(entry->second.unsettled, [&](const Transfer& t) { return t.number == number; });
  if (entry->second.unsettled.empty()) entries_.erase(entry);
}

void ArchiveNames::keep_partial_archives() {
  std::lock_guard lock(mutex_);
  exiting_ = true;
}

}  // namespace quill::downloads
