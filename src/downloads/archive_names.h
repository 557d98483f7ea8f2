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
// Threads: enter from the caller of download_file; commit and give_up from
// the transfer thread; final_report and leave from the clock thread;
// keep_partial_archives from the exit routine. Internally locked.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
  // The file has been created; what it wrote is kept at exit.
  void opened(ArchiveFile& file);
  // A complete body: renamed into place, or discarded when a later
  // transfer's archive stands there already. True when its archive (or that
  // of its URL) is in place.
  bool commit(ArchiveFile& file, std::int32_t number, const std::string& url);
  // An early end: what was written is kept where it cuts no archive.
  void give_up(ArchiveFile& file);

  enum class Final { report, wait, drop };
  // For a committed transfer: report its 100 % now, look again later, or
  // never.
  Final final_report(const std::string& path, std::int32_t number, const std::string& url);
  // The transfer needs nothing more of the registry.
  void leave(const std::string& path, std::int32_t number);

  // Exit routine: every file still being written is linked under its
  // archive's name when nothing stands there (else its part file stays), and
  // nothing is renamed or removed afterwards.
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
  std::unordered_set<ArchiveFile*> open_;
  bool exiting_ = false;
};

}  // namespace quill::downloads
