#include "downloads/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "downloads/download_file.h"

namespace quill::downloads {
namespace {

// Longest file name most Linux file systems take.
constexpr std::size_t kNameMax = 255;

}  // namespace

ArchiveFile::~ArchiveFile() { discard(); }

void ArchiveFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ArchiveFile::usable_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool ArchiveFile::folder_exists(const std::string& folder) {
  struct stat info {};
  return !folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ArchiveFile::join(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

bool ArchiveFile::create(const std::string& folder, const std::string& name, std::int32_t number) {
  if (fd_ >= 0 || !usable_name(name)) return false;
  // The process id keeps two programs writing into one folder apart; a name
  // too long for a suffix gets a part name of its own.
  std::string suffix = "." + std::to_string(getpid()) + "-" + std::to_string(number) + ".part";
  std::string part_name = name.size() + suffix.size() <= kNameMax ? name + suffix : "quill" + suffix;
  path_ = join(folder, name);
  part_path_ = join(folder, part_name);
  // Removing first, then creating exclusively without following links, keeps
  // every write inside the folder even when a link of that name points out.
  unlink(part_path_.c_str());
  fd_ = open(part_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) part_path_.clear();
  return fd_ >= 0;
}

bool ArchiveFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t piece = std::min(size, kMaxWritePiece);
    ssize_t written = ::write(fd_, data, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ArchiveFile::commit() {
  close();
  if (part_path_.empty()) return false;
  bool renamed = std::rename(part_path_.c_str(), path_.c_str()) == 0;
  if (!renamed) unlink(part_path_.c_str());
  part_path_.clear();
  return renamed;
}

bool ArchiveFile::link_partial() {
  if (part_path_.empty()) return false;
  // A hard link fails when the name is taken, where a rename would replace.
  bool linked = link(part_path_.c_str(), path_.c_str()) == 0;
  if (linked) unlink(part_path_.c_str());
  part_path_.clear();  // the part file, if any, is left on disk
  return linked;
}

void ArchiveFile::keep_partial() {
  close();
  std::string part = part_path_;
  if (!link_partial()) unlink(part.c_str());
}

void ArchiveFile::discard() {
  close();
  if (!part_path_.empty()) unlink(part_path_.c_str());
  part_path_.clear();
}

}  // namespace quill::downloads
