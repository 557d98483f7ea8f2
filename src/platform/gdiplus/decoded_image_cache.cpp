#include "platform/gdiplus/decoded_image_cache.h"

#include <list>
#include <mutex>

namespace quill::gdiplus::detail {
namespace {

// A few pictures drawn again and again (a row's icon), not an image store:
// small inputs only, and a few megabytes of pixels in all.
constexpr std::size_t kEntries = 8;
constexpr qsizetype kLargestInput = 256 * 1024;
constexpr qsizetype kPixelBytes = 4 * 1024 * 1024;

struct Entry {
  QByteArray bytes;
  GpImage image;
  qsizetype pixel_bytes = 0;
};

struct Cache {
  std::mutex mutex;
  std::list<Entry> entries;  // most recently used first
  qsizetype pixel_bytes = 0;
};

// Never destroyed: threads still painting when the process exits may use it.
Cache& cache() {
  static Cache* const kept = new Cache;
  return *kept;
}

qsizetype pixel_bytes_of(const GpImage& image) {
  qsizetype total = 0;
  for (const QImage& frame : image.frames) total += frame.sizeInBytes();
  return total;
}

}  // namespace

std::optional<GpImage> find_decoded(const QByteArray& bytes) {
  if (bytes.size() > kLargestInput) return std::nullopt;
  Cache& c = cache();
  std::lock_guard hold(c.mutex);
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
    if (it->bytes != bytes) continue;
    c.entries.splice(c.entries.begin(), c.entries, it);
    return it->image;
  }
  return std::nullopt;
}

void keep_decoded(const QByteArray& bytes, const GpImage& image) {
  const qsizetype pixels = pixel_bytes_of(image);
  if (bytes.size() > kLargestInput || pixels > kPixelBytes) return;
  Cache& c = cache();
  std::lock_guard hold(c.mutex);
  for (const Entry& entry : c.entries)
    if (entry.bytes == bytes) return;  // another thread decoded the same bytes first
  while (!c.entries.empty() && (c.entries.size() >= kEntries || c.pixel_bytes + pixels > kPixelBytes)) {
    c.pixel_bytes -= c.entries.back().pixel_bytes;
    c.entries.pop_back();
  }
  c.entries.push_front(Entry{bytes, image, pixels});
  c.pixel_bytes += pixels;
}

}  // namespace quill::gdiplus::detail
