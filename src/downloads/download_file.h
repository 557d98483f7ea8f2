#pragma once
// The file download operation: fetches one URL over HTTP into a folder and
// reports its progress through a routine.
//
// download_file returns at once. Each call gets download_number = 1 + the
// number of earlier calls in the process, in call order. The transfer runs on
// the operation's own threads (transfer_engine.h) and the reports come from
// its reporting clock thread, never from the caller's thread:
//  - the body goes to "<file_name>.part" in the folder (UTF-8 path), written
//    only when the response status is 2xx, the folder exists and
//    Content-Length is above 0, in pieces of at most 5120 bytes. Only a body
//    complete to its Content-Length is flushed and renamed to file_name,
//    replacing an existing file of that name; a name never holds a cut
//    archive. Bytes beyond Content-Length are never written.
//  - transient failures (refused or reset connections, time-outs, a cut
//    body, HTTP 408, 429, 500, 502, 503, 504) are tried again after a
//    back-off, up to kMostTries tries in all; a try after part of the body
//    arrived resumes it with Range and If-Range, in this run or a later one.
//    Other failures end the transfer at once.
//  - of two transfers to one name, the later runs after the earlier has
//    ended and its archive stays. When their URLs differ, the earlier one's
//    final report waits for the later one and is dropped when that one's
//    archive replaced its own (transfers of one URL share their archive). A
//    row at 100 % thus stands over its own complete archive.
//  - while the received count grows, every 10 ms the routine gets
//    (number, Content-Length, received * 100 / Content-Length, elapsed ms
//    since the first try's start), as long as part of the body is still
//    missing (100 % is only ever the final call); after the rename into
//    place one final call with 100 % and the elapsed value read just after
//    the previous report plus 50. A try that starts over reports from 0
//    again. Time-outs count from each try's start, not from its wait.
//  - the state routine hears of every change of state (TaskStatus): the
//    first try, each wait before another try, the failure with its reason
//    (a file name that is not one plain path component fails at once as
//    name_unusable), and complete, after the final report.
//  - a transfer that fails gets no final call. Empty routines get nothing;
//    the file is written all the same.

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
// (a stall is measured in whole seconds, at least one). kDefaultTimeOutMs
// unless changed; applies to transfers started afterwards. Tests shorten it.
inline constexpr long kDefaultTimeOutMs = 10000;
void set_transfer_time_out_ms(long time_out_ms);

// Transfers running at once, at most: chosen at the first transfer to fit
// the open-file limit (a socket and a file each). A limit above 0 replaces
// it for transfers that start afterwards, 0 restores it. Tests and the
// benchmark change it.
void set_connection_limit(int limit);
int connection_limit();
// Transfers holding a connection now.
int running_transfers();

// For the exit routine: from now on nothing is renamed or removed, so what
// the unfinished transfers wrote stays in their part files.
void keep_partial_archives();

// The waits between tries: doubling from `base_ms`, at most `cap_ms`, and a
// Retry-After at most `cap_ms`. 1,000 and 60,000 unless changed; tests
// shorten them.
void set_retry_back_off(long base_ms, long cap_ms);
// Whether complete archives are flushed to disk before they take their name
// (true unless changed). The download benchmark turns it off to measure what
// the flush costs; nothing else should.
void set_flush_before_rename(bool flush);
// Requests answered with 429 or 503, or refused connections, since start-up.
std::int64_t refused_requests();
// Tries begun since start-up.
std::int64_t tries_begun();

// Transfers started and not yet settled: still running, or ended and not yet
// given their final report. Tests wait for 0 before they look at the results.
std::int64_t unsettled_transfers();

// Largest piece that a transfer writes to its file at once.
inline constexpr std::size_t kMaxWritePiece = 5120;

}  // namespace quill::downloads
