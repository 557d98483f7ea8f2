#pragma once
// The file name a book's archive is saved under. The task's title stays the
// book's name as the site gives it; only the file name is made usable, so
// that every book the user ticks can be written into the download folder.
// Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace quill::downloads {

// Longest file name the file systems of a Linux desktop hold, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// One plain file name (UTF-8) ending in ".rar", at most kMaxFileNameBytes
// bytes, for the book titled `title` whose id is `book_id` (both system text,
// GBK):
//  - the title is converted to UTF-8; byte pairs that are no GBK character
//    become '?', as the download row shows them (platform/codepage.h);
//  - '/' becomes '／' (U+FF0F), NUL and the control characters (below 0x20,
//    and 0x7F) become '_';
//  - a name that is then empty, ".", ".." or only spaces (ASCII or
//    full-width) is replaced by the book's id made usable the same way, and
//    when that fails too, by "book";
//  - a leading '.' becomes '．' (U+FF0E), so the archive is not hidden;
//  - a name longer than kMaxFileNameBytes with ".rar" is cut at a character
//    boundary, keeping ".rar".
std::string archive_file_name(std::string_view title, std::string_view book_id);

}  // namespace quill::downloads
