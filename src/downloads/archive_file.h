#pragma once
// The file that one transfer writes. The body goes to a part file beside the
// archive ("<name>.<pid>-<number>.part"); only a complete body is renamed to
// the archive's name, so a name never holds a cut archive while an earlier
// complete one could stand there. Owns its descriptor and its part file;
// used by one thread at a time (the transfer thread, or the exit routine
// through ArchiveNames).

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill::downloads {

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

  // Creates the part file for the archive `folder` + `name` of transfer
  // `number`, replacing a stale part file; never follows a link. False when
  // it cannot be created.
  bool create(const std::string& folder, const std::string& name, std::int32_t number);
  // Writes all of `data` in pieces of at most kMaxWritePiece bytes. False on
  // a failed write.
  bool write(const char* data, std::size_t size);
  bool is_open() const { return fd_ >= 0; }
  bool has_part() const { return !part_path_.empty(); }
  const std::string& path() const { return path_; }

  // Each of these closes the file and gives up the part file.
  // The part file becomes the archive, replacing what stood under its name
  // (a link is replaced, never followed). False when the rename failed.
  bool commit();
  // What was written is kept under the archive's name when nothing stands
  // there, so that a complete archive is never cut; else it is removed.
  void keep_partial();
  void discard();
  // Leaves the file open and links the part file under the archive's name
  // when nothing stands there; the part file stays otherwise, and is no
  // longer this object's to remove. For the exit routine, while the transfer
  // thread may still write. True when linked.
  bool link_partial();

 private:
  void close();

  int fd_ = -1;
  std::string path_;
  std::string part_path_;
};

}  // namespace quill::downloads
