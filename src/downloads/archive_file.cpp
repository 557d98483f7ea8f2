#include "downloads/archive_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "downloads/download_file.h"

namespace quill::downloads {
namespace {

// Longest file name most Linux file systems take.
constexpr std::size_t kNameMax = 255;

std::atomic<bool> flush_to_disk{true};

// The extended attribute `name` of the file at `path`, not following a link.
std::string attribute_of(const std::string& path, const char* name) {
  char value[4096];
  ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

void mark(int fd, const char* name, const std::string& value) {
  // A file system without extended attributes keeps none; resuming across
  // runs then simply starts over.
  if (value.empty()) {
    fremovexattr(fd, name);
  } else {
    fsetxattr(fd, name, value.data(), value.size(), 0);
  }
}

}  // namespace

ArchiveFile::~ArchiveFile() { close(); }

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

std::string ArchiveFile::part_name(const std::string& name) {
  constexpr std::string_view kSuffix = ".part";
  std::size_t keep = std::min(name.size(), kNameMax - kSuffix.size());
  // Back up over UTF-8 continuation bytes to a character's first byte.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + std::string(kSuffix);
}

std::string ArchiveFile::origin_of(const std::string& path) { return attribute_of(path, kOriginAttribute); }

void ArchiveFile::set_target(const std::string& folder, const std::string& name) {
  path_ = join(folder, name);
  part_path_ = join(folder, part_name(name));
}

ArchiveFile::Resume ArchiveFile::resumable(const std::string& url) const {
  struct stat info {};
  if (lstat(part_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return {};
  if (attribute_of(part_path_, kOriginAttribute) != url) return {};
  std::string validator = attribute_of(part_path_, kValidatorAttribute);
  if (validator.empty()) return {};
  return {static_cast<std::int64_t>(info.st_size), validator};
}

bool ArchiveFile::open(std::int64_t offset, const std::string& url, const std::string& validator, int& error) {
  close();
  struct stat info {};
  // Whatever is no regular file at the part name goes (a link is removed,
  // not followed); a folder there cannot be removed and fails the open.
  if (lstat(part_path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) unlink(part_path_.c_str());
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (offset > 0 ? 0 : O_TRUNC);
  fd_ = ::open(part_path_.c_str(), flags, 0644);
  if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = fd_ < 0 ? errno : EINVAL;
    close();
    return false;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  if ((offset > 0 && ftruncate(fd_, offset) != 0) || lseek(fd_, offset, SEEK_SET) != offset) {
    error = errno;
    close();
    return false;
  }
  mark(fd_, kOriginAttribute, url);
  mark(fd_, kValidatorAttribute, validator);
  return true;
}

bool ArchiveFile::write(const char* data, std::size_t size, int& error) {
  while (size > 0) {
    std::size_t piece = std::min(size, kMaxWritePiece);
    ssize_t written = ::write(fd_, data, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void ArchiveFile::forget() {
  close();
  struct stat info {};
  if (lstat(part_path_.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) unlink(part_path_.c_str());
}

void ArchiveFile::set_flush(bool flush) { flush_to_disk.store(flush); }

namespace {

// Whether syncfs on the file system of `fd` writes its files' data to the
// disk: the local disk file systems do. On others (FUSE, such as an NTFS
// partition, or a network share) only a flush of each file reaches the
// store behind them.
bool syncs_whole(int fd) {
  struct statfs system {};
  if (fstatfs(fd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<int> ArchiveFile::flush_together(const std::vector<ArchiveFile*>& files) {
  std::vector<int> errors(files.size(), 0);
  // Flushed before the rename, so that a crash or a power cut never leaves
  // a short archive under the name.
  if (flush_to_disk.load()) {
    // Since Linux 5.8 syncfs also reports write errors that the background
    // writeback met on the file system since the descriptor was opened.
    std::vector<std::pair<dev_t, bool>> systems;  // each file system: synced?
    auto synced = [&](int fd) {
      struct stat info {};
      if (fstat(fd, &info) != 0) return false;
      auto known = std::find_if(systems.begin(), systems.end(), [&](const auto& s) { return s.first == info.st_dev; });
      if (known == systems.end())
        known = systems.insert(systems.end(), {info.st_dev, syncs_whole(fd) && syncfs(fd) == 0});
      return known->second;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
      int fd = files[i]->fd_;
      if (fd >= 0 && !synced(fd) && fsync(fd) != 0) errors[i] = errno;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i]->fd_ < 0 && errors[i] == 0) errors[i] = EBADF;
    files[i]->close();
  }
  return errors;
}

bool ArchiveFile::rename_into_place(int& error) {
  if (std::rename(part_path_.c_str(), path_.c_str()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace quill::downloads
