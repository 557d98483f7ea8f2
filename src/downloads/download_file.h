#pragma once
// The file download operation: fetches one URL over HTTP into a folder and
// reports its progress through a routine.
//
// download_file returns at once. Each call gets download_number = 1 + the
// number of earlier calls in the process, in call order. The transfer runs on
// the operation's own transfer thread (one libcurl multi handle carries every
// transfer, at most connection_limit() at once; the others wait in call
// order holding neither socket nor file) and the reports come from its
// reporting clock thread, never from the caller's thread. Nothing is
// reported to the caller:
//  - the file (folder joined with file_name, UTF-8 path) is written only when
//    the response status is 2xx, the folder exists and Content-Length is
//    above 0; the body is written in pieces of at most 5120 bytes to a part
//    file beside it, which replaces an existing file of that name once the
//    body is complete. Bytes beyond Content-Length are never written.
//  - of two transfers to one name, the later call's archive stays: an
//    earlier one completing after it is dropped. When their URLs differ, the
//    earlier one's final report waits for the later one and is dropped when
//    that one's archive replaced its own (transfers of one URL share their
//    archive). A row at 100 % thus stands over its own complete archive.
//  - while the received count grows, every 10 ms the routine gets
//    (number, Content-Length, received * 100 / Content-Length, elapsed ms
//    since set-up), as long as part of the body is still missing (100 % is
//    only ever the final call); after the last read and the rename into
//    place one final call with 100 % and the
//    elapsed value read just after the previous report plus 50. Elapsed time
//    and time-outs count from the transfer's own start, not from its wait.
//  - a failed request, a status other than 2xx, a missing or zero length, a
//    missing folder or a file name that is not one plain path component
//    (empty, ".", "..", holding '/') write nothing and report nothing; a
//    transfer that ends before its last read gets no final call, and what it
//    wrote is kept under the name only when no file stands there. An empty
//    routine gets nothing; the file is written all the same.

#include <cstdint>
#include <functional>
#include <string>

#include "downloads/download_task.h"

namespace quill {

using ProgressRoutine = std::function<void(std::int32_t download_number, std::int64_t total_bytes, std::int32_t percent,
                                           std::int64_t elapsed_ms)>;
// Told of every change of the transfer's state (TaskStatus), on a thread of
// the operation: downloading, retrying, failed with its reason, complete
// (after the final 100 % report).
using StateRoutine = std::function<void(std::int32_t download_number, const TaskStatus& status)>;

void download_file(const std::string& url, const std::string& folder, const std::string& file_name,
                   ProgressRoutine progress, StateRoutine on_state = {});

}  // namespace quill

namespace quill::downloads {

// Time-out for name resolution and connection, and for a receive stall
// (a stall is measured in whole seconds, at least one). 10 000 ms unless
// changed; applies to transfers started afterwards. Tests shorten it.
void set_transfer_time_out_ms(long time_out_ms);

// Transfers running at once, at most: chosen at the first transfer to fit
// the open-file limit (a socket and a file each). A limit above 0 replaces
// it for transfers that start afterwards, 0 restores it. Tests and the
// benchmark change it.
void set_connection_limit(int limit);
int connection_limit();
// Transfers holding a connection now.
int running_transfers();

// For the exit routine: what the files being written hold so far is kept
// under their names where no file stands (their part files stay otherwise).
void keep_partial_archives();

// Transfers started and not yet settled: still running, or ended and not yet
// given their final report. Tests wait for 0 before they look at the results.
std::int64_t unsettled_transfers();

// Largest piece that a transfer writes to its file at once.
inline constexpr std::size_t kMaxWritePiece = 5120;

}  // namespace quill::downloads
