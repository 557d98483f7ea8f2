#include "downloads/archive_claims.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "downloads/archive_file.h"
#include "downloads/archive_file_name.h"

namespace quill::downloads {
namespace {

std::mutex claims_mutex;
// Path -> the URL whose archive it holds in this run.
std::map<std::string, std::string> claimed;

// "<stem> (n).rar", the stem cut at a UTF-8 character boundary so that the
// whole stays within kMaxFileNameBytes.
std::string numbered(const std::string& file_name, std::int32_t copy) {
  constexpr std::string_view kExtension = ".rar";
  if (copy == 1) return file_name;
  std::string stem = file_name.substr(0, file_name.size() - kExtension.size());
  std::string suffix = " (" + std::to_string(copy) + ")" + std::string(kExtension);
  std::size_t keep = std::min(stem.size(), kMaxFileNameBytes - suffix.size());
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return stem.substr(0, keep) + suffix;
}

// Whether the file at `path` may become the archive of `url`: nothing
// stands there, or a regular file that carries no other origin.
bool free_for(const std::string& path, const std::string& url) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return true;
  if (!S_ISREG(info.st_mode)) return false;
  std::string origin = ArchiveFile::origin_of(path);
  return origin.empty() || origin == url;
}

}  // namespace

ArchiveClaim claim_archive_name(const std::string& folder, const std::string& file_name, const std::string& url) {
  std::lock_guard lock(claims_mutex);
  for (std::int32_t copy = 1;; ++copy) {
    std::string name = numbered(file_name, copy);
    std::string path = ArchiveFile::join(folder, name);
    auto taken = claimed.find(path);
    if (taken != claimed.end()) {
      if (taken->second == url) return {name, copy};
      continue;
    }
    if (!free_for(path, url) || !free_for(ArchiveFile::join(folder, ArchiveFile::part_name(name)), url)) continue;
    claimed.emplace(path, url);
    return {name, copy};
  }
}

}  // namespace quill::downloads
