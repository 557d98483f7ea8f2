#include "downloads/download_file.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "downloads/archive_file.h"
#include "downloads/archive_names.h"
#include "downloads/transfer_engine.h"

namespace quill::downloads {
namespace {

// Numbers are handed out and names entered in one step, so that a later
// number is always a later entry under its name.
std::mutex numbering;
std::int32_t calls = 0;
std::atomic<long> time_out{kDefaultTimeOutMs};

}  // namespace

void set_transfer_time_out_ms(long time_out_ms) { time_out.store(time_out_ms); }

std::int64_t unsettled_transfers() { return TransferEngine::instance().unsettled(); }

void set_connection_limit(int limit) { TransferEngine::instance().set_connection_limit(limit); }

int connection_limit() { return TransferEngine::instance().connection_limit(); }

int running_transfers() { return TransferEngine::instance().running(); }

void keep_partial_archives() { ArchiveNames::instance().keep_partial_archives(); }

void set_retry_back_off(long base_ms, long cap_ms) {
  TransferEngine::instance().set_back_off({std::chrono::milliseconds(base_ms), std::chrono::milliseconds(cap_ms)});
}

void set_flush_before_rename(bool flush) { ArchiveFile::set_flush(flush); }

std::int64_t refused_requests() { return TransferEngine::instance().refusals(); }

std::int64_t tries_begun() { return TransferEngine::instance().tries(); }

}  // namespace quill::downloads

namespace quill {

void download_file(const std::string& url, const std::string& folder, const std::string& file_name,
                   ProgressRoutine progress, StateRoutine on_state) {
  using namespace downloads;
  auto transfer = std::make_shared<Transfer>();
  // A name that is no plain file name keeps its number, writes nothing and
  // fails its transfer.
  bool usable = ArchiveFile::usable_name(file_name);
  if (usable) {
    transfer->path = ArchiveFile::join(folder, file_name);
    transfer->file.set_target(folder, file_name);
  }
  {
    std::lock_guard lock(numbering);
    transfer->number = ++calls;
    if (usable) ArchiveNames::instance().enter(transfer->path, transfer->number, url);
  }
  transfer->url = url;
  transfer->host_key = host_key(url);
  transfer->folder = folder;
  transfer->file_name = file_name;
  transfer->progress = std::move(progress);
  transfer->on_state = std::move(on_state);
  transfer->time_out_ms = time_out.load();
  TransferEngine::instance().start(std::move(transfer));
}

}  // namespace quill
