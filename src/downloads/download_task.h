#pragma once
// One download as the download list shows it. Texts are system text (GBK)
// owned by the task.

#include <cstdint>
#include <string>

namespace quill {

// Where a transfer stands. waiting -> downloading -> (retrying ->
// downloading)* -> complete | failed. A task starts waiting; only the
// transfer engine moves it on (through on_download_state).
enum class TaskState : std::uint8_t { waiting, downloading, retrying, failed, complete };

// Why a transfer failed, or why it is being retried: a small closed set, each
// with one text in the row painter's table.
enum class FailureReason : std::uint8_t {
  none,
  not_found,       // 404, 410 and other 4xx but 408 and 429
  refused,         // 403; 429 or 503 (or refused connections) past the last try
  server_error,    // 500, 502, 504 past the last try
  bad_response,    // no or zero Content-Length, a Content-Range that does not fit
  connection_cut,  // the body ended before its Content-Length
  time_out,        // no connection, or no bytes, within the time-out
  disk_full,       // ENOSPC, EDQUOT or EFBIG while writing
  write_failed,    // any other failure to create, write or rename the file
  folder_missing,  // the download folder is gone
  name_unusable,   // the book's name yields no file name
};

// The state of one task besides its progress numbers.
struct TaskStatus {
  TaskState state = TaskState::waiting;
  FailureReason reason = FailureReason::none;  // failed; retrying: why
  std::int32_t attempt = 0;                    // the try under way or next, from 1
  std::int32_t attempts = 0;                   // tries at most
  std::int32_t retry_in_ms = 0;                // retrying: wait before the next try
  // failed or retrying: what the user may want to know, UTF-8: the HTTP
  // status or system error, the URL and the tries.
  std::string detail;
};

struct DownloadTask {
  std::string title;   // the book's name; first text line of the row
  std::string folder;  // the save folder; second text line of the row
  std::int32_t percent = 0;
  std::int32_t size_kb = 0;  // announced length in KiB, truncated
  std::int32_t time_ms = 0;  // milliseconds taken, as last reported
  TaskStatus status;
};

}  // namespace quill
