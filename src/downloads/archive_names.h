#pragma once
// Which transfer's archive stands under each name when several transfers
// write to one name (a catalogue listing a book twice, two batches).
//
// The later call wins: a complete body is renamed into place unless a later
// transfer's archive already stands there. Transfers of one URL fetch one
// archive, so each counts the other's archive as its own. For transfers of
// different URLs, a transfer's final report (its row's 100 %) waits while a
// later one to the same name is still unsettled, and is dropped once a later
// one's archive replaced its own, so that a row at 100 % always stands over
// its own complete archive.
//
// Transfers to one name run one after another (the transfer engine holds a
// later one back until the earlier one has ended), since they share one part
// file.
//
// Threads: enter from the caller of download_file; commit from the archive
// committers; final_report and leave from the clock thread;
// keep_partial_archives from the exit routine. Internally locked.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "downloads/archive_file.h"

namespace quill::downloads {

class ArchiveNames final {
 public:
  // The process's registry; never destroyed.
  static ArchiveNames& instance();

  ArchiveNames(const ArchiveNames&) = delete;
  ArchiveNames& operator=(const ArchiveNames&) = delete;

  // Transfer `number` of `url` to `path` exists until it leaves.
  void enter(const std::string& path, std::int32_t number, const std::string& url);
  // A complete body, already flushed: renamed into place, or dropped when a
  // later transfer's archive stands there already. True when its archive
  // (or that of its URL) is in place; false with `error` (an errno) when the
  // rename failed, or the program is ending.
  bool commit(ArchiveFile& file, std::int32_t number, const std::string& url, int& error);

  enum class Final { report, wait, drop };
  // For a committed transfer: report its 100 % now, look again later, or
  // never.
  Final final_report(const std::string& path, std::int32_t number, const std::string& url);
  // The transfer needs nothing more of the registry.
  void leave(const std::string& path, std::int32_t number);

  // Exit routine: nothing is renamed or removed afterwards, so what the
  // unfinished transfers wrote stays in their part files.
  void keep_partial_archives();

 private:
  ArchiveNames() = default;

  struct Transfer {
    std::int32_t number;
    std::string url;
  };
  struct Entry {
    std::vector<Transfer> unsettled;
    std::int32_t committed = 0;  // number whose archive stands there; 0 none
    std::string committed_url;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  bool exiting_ = false;
};

}  // namespace quill::downloads
