#pragma once
// The file that one transfer writes. The body goes to "<name>.part" beside
// the archive and stays there while the transfer is unfinished: after a
// failure, a full disk, a close of the window or a kill. Only a body
// complete to its Content-Length is flushed to disk and renamed to the
// archive's name, so a name never holds a cut archive.
//
// The part file carries the archive's origin ("user.xdg.origin.url", as
// browsers and wget write it) and the validator of the response it holds
// (the ETag, or the Last-Modified when there is none) as extended
// attributes, so that a later try, in this run or a later one, resumes it
// with Range and If-Range, and never joins bytes of two versions. Where the
// file system keeps no extended attributes, nothing resumes across runs.
//
// Never follows a link: a link, or anything else that is no regular file,
// standing at the part name is removed before the part file is made.
// Owns its descriptor; used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::downloads {

inline constexpr const char* kOriginAttribute = "user.xdg.origin.url";
inline constexpr const char* kValidatorAttribute = "user.quill.validator";

class ArchiveFile final {
 public:
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // True when `name` can name a file inside a folder: not empty, not "." or
  // "..", no '/' and no zero byte.
  static bool usable_name(const std::string& name);
  static bool folder_exists(const std::string& folder);
  // folder + name, a '/' added where needed.
  static std::string join(const std::string& folder, const std::string& name);
  // "<name>.part", the name cut at a UTF-8 character boundary where the
  // whole would pass 255 bytes.
  static std::string part_name(const std::string& name);
  // The origin attribute of the file at `path` (not followed when a link);
  // empty when it has none or cannot be read.
  static std::string origin_of(const std::string& path);

  // The archive `folder` + `name` this file is for.
  void set_target(const std::string& folder, const std::string& name);
  const std::string& path() const { return path_; }
  const std::string& part_path() const { return part_path_; }

  // What a part file left by an earlier try holds for `url`: its length and
  // validator when it is a regular file whose origin is `url` and that has a
  // validator; else 0 and "".
  struct Resume {
    std::int64_t offset = 0;
    std::string validator;
  };
  Resume resumable(const std::string& url) const;

  // Opens the part file for writing at `offset` (the bytes before it kept,
  // any after cut) or, with offset 0, empty; marks it with `url` and
  // `validator`. False with `error` (an errno) when it cannot.
  bool open(std::int64_t offset, const std::string& url, const std::string& validator, int& error);
  // Writes all of `data` in pieces of at most kMaxWritePiece bytes. False
  // with `error` on a failed write.
  bool write(const char* data, std::size_t size, int& error);
  bool is_open() const { return fd_ >= 0; }
  // Closes the file; the part file stays for a later try.
  void close();
  // The part file is dropped: the next try starts over.
  void forget();
  // Whether flush_together() reaches the disk; true unless changed (the download
  // benchmark measures the cost with it off).
  static void set_flush(bool flush);
  // Flushes the part files of `files` to disk and closes them (the slow half
  // of putting archives in place, done outside any lock), with one
  // syncfs for each local disk file system they lie on (ext4, XFS, Btrfs,
  // F2FS): a flush per file waits for a journal commit each, a flush of many
  // at once for about one. On other file systems, or where that fails
  // (another file's write error counts too), each file is flushed alone, so
  // that only the files that failed fail. The result holds 0 or an errno for
  // each file, in order.
  static std::vector<int> flush_together(const std::vector<ArchiveFile*>& files);
  // Renames the flushed part file to the archive's name, replacing what
  // stood there (a link is replaced, never followed). False with `error`
  // when the rename failed; the part file then stays.
  bool rename_into_place(int& error);

 private:
  int fd_ = -1;
  std::string path_;
  std::string part_path_;
};

}  // namespace quill::downloads
