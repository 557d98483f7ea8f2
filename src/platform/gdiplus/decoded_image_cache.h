#pragma once
// Decoded pictures kept by the bytes they were decoded from, as an image
// codec keeps them: decoding the same bytes again hands out a new image
// object whose frames share the kept pixels. Every image object stays its
// own: Qt copies shared pixels before the first write (a set pixel, a
// painter), and disposing one image leaves the others and the kept picture
// whole. Any thread; one lock guards the cache. Bounded in entries, in the
// size of the bytes looked up and in the pixel bytes held.

#include <QByteArray>
#include <optional>

#include "platform/gdiplus/image_private.h"

namespace quill::gdiplus::detail {

// A copy of the image decoded from exactly these bytes, if one is kept.
std::optional<GpImage> find_decoded(const QByteArray& bytes);

// Keeps `image`, decoded from `bytes`, unless either is too large; the least
// recently used picture goes when the cache is full.
void keep_decoded(const QByteArray& bytes, const GpImage& image);

}  // namespace quill::gdiplus::detail
