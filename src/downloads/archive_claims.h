#pragma once
// Which file name each book's archive takes in the download folder, so that
// two different books with one title both stay. A book (its URL) takes its
// title's name "<title>.rar" unless, in this run, another URL took that name
// already, or the file (or part file) standing there carries another origin
// ("user.xdg.origin.url"), or something that is no regular file stands
// there; then it takes "<title> (2).rar", "(3)" and so on. The same URL
// again takes the name it took before, and so replaces its own archive.
// Where the file system keeps no extended attributes, only what this run
// knows tells two books apart.
//
// Internally locked; any thread (the worker calls it under
// registration_lock).

#include <cstdint>
#include <string>

namespace quill::downloads {

struct ArchiveClaim {
  std::string file_name;  // UTF-8, ends in ".rar"
  std::int32_t copy = 1;  // n of "(n)"; 1 for the title's own name
};

// The name the archive of `url` takes in `folder` (UTF-8, ending in '/'),
// starting from `file_name` (a usable name ending in ".rar", at most 255
// bytes, as archive_file_name makes it).
ArchiveClaim claim_archive_name(const std::string& folder, const std::string& file_name, const std::string& url);

}  // namespace quill::downloads
