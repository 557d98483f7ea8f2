/*
 * Texture brushes. Creation copies the current image frame, or a rectangle of it, into a
 * TextureFill as premultiplied ARGB32, and the wrap-mode, image and transform calls act on that
 * record. At draw time, detail::to_qbrush builds a Qt texture brush. It uses flipped_tile so that
 * Qt's plain repetition shows mirrored tiling, and in clamp mode it clips drawing to a single copy
 * of the image.
 */
#include <QPainter>

#include "platform/gdiplus/brush.h"
#include "platform/gdiplus/brush_private.h"
#include "platform/gdiplus/geometry_private.h"
#include "platform/gdiplus/image_private.h"

namespace quill::gdiplus {
namespace {

QImage flipped_tile(const QImage& image, WrapMode wrap) {
  if (wrap != WrapModeTileFlipX && wrap != WrapModeTileFlipY && wrap != WrapModeTileFlipXY) return image;
  // Qt only repeats a tile, so flip modes are built as one tile holding the image plus its
  // mirrored copies. TileFlipX turns a 16×16 image into a 32×16 tile whose right half is mirrored
  // left to right. TileFlipXY gives a 32×32 tile with all four orientations.
  const bool fx = wrap != WrapModeTileFlipY;
  const bool fy = wrap != WrapModeTileFlipX;
  QImage tile(image.width() * (fx ? 2 : 1), image.height() * (fy ? 2 : 1), QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  painter.drawImage(0, 0, image);
  if (fx) painter.drawImage(image.width(), 0, image.mirrored(true, false));
  if (fy) painter.drawImage(0, image.height(), image.mirrored(false, true));
  if (fx && fy) painter.drawImage(image.width(), image.height(), image.mirrored(true, true));
  return tile;
}

}  // namespace

namespace detail {

QBrush to_qbrush(const TextureFill& b, const QRectF&, QPainterPath& clip) {
  QBrush brush(flipped_tile(b.image, b.wrap));
  brush.setTransform(b.transform);
  // Clamp draws the image once, so the clip is the image rectangle under the brush transform.
  // Other modes leave the clip as passed.
  if (b.wrap == WrapModeClamp) {
    QPainterPath once;
    once.addRect(QRectF(0, 0, b.image.width(), b.image.height()));
    clip = b.transform.map(once);
  }
  return brush;
}

}  // namespace detail

Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush) {
  if (brush != nullptr) *brush = nullptr;
  if (image == nullptr || !detail::valid_wrap(wrap)) return InvalidParameter;
  // The whole current frame is taken.
  return detail::make_brush(
      TextureFill{detail::current_frame(*image).convertToFormat(QImage::Format_ARGB32_Premultiplied), wrap, {}}, brush);
}

Status GdipCreateTexture2(GpImage* image, WrapMode wrap, REAL x, REAL y, REAL width, REAL height, GpTexture** brush) {
  if (brush != nullptr) *brush = nullptr;
  if (image == nullptr || !detail::valid_wrap(wrap) || width <= 0 || height <= 0) return InvalidParameter;
  const QImage& frame = detail::current_frame(*image);
  // The rectangle is rounded outwards to whole pixels: x 0.5 with width 2 covers pixels 0 to 2,
  // three wide.
  const QRect part = QRectF(x, y, width, height).toAlignedRect();
  if (!frame.rect().contains(part)) return OutOfMemory;  // GDI+'s answer for a rectangle outside the image
  return detail::make_brush(
      TextureFill{frame.copy(part).convertToFormat(QImage::Format_ARGB32_Premultiplied), wrap, {}}, brush);
}

Status GdipSetTextureWrapMode(GpTexture* brush, WrapMode wrap) {
  TextureFill* b = kind_of<TextureFill>(brush);
  if (b == nullptr || !detail::valid_wrap(wrap)) return InvalidParameter;
  b->wrap = wrap;
  return Ok;
}

Status GdipGetTextureWrapMode(GpTexture* brush, WrapMode* wrap) {
  TextureFill* b = kind_of<TextureFill>(brush);
  if (b == nullptr || wrap == nullptr) return InvalidParameter;
  *wrap = b->wrap;
  return Ok;
}

Status GdipGetTextureImage(GpTexture* brush, GpImage** image) {
  TextureFill* b = kind_of<TextureFill>(brush);
  if (image != nullptr) *image = nullptr;
  if (b == nullptr || image == nullptr) return InvalidParameter;
  // The returned image is converted back from premultiplied to straight ARGB32.
  return detail::make_image(b->image.convertToFormat(QImage::Format_ARGB32), PixelFormat32bppARGB, image);
}

Status GdipSetTextureTransform(GpTexture* brush, const GpMatrix* matrix) {
  return detail::set_transform(detail::transform_of<TextureFill>(brush), matrix);
}
Status GdipGetTextureTransform(GpTexture* brush, GpMatrix* matrix) {
  return detail::get_transform(detail::transform_of<TextureFill>(brush), matrix);
}
Status GdipResetTextureTransform(GpTexture* brush) {
  return detail::reset_transform(detail::transform_of<TextureFill>(brush));
}
Status GdipMultiplyTextureTransform(GpTexture* brush, const GpMatrix* matrix, MatrixOrder order) {
  if (matrix == nullptr) return InvalidParameter;
  // The matrix is checked here before its transform is read.
  return detail::multiply_transform(detail::transform_of<TextureFill>(brush), matrix->transform, order);
}
Status GdipTranslateTextureTransform(GpTexture* brush, REAL dx, REAL dy, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<TextureFill>(brush), QTransform::fromTranslate(dx, dy), order);
}
Status GdipScaleTextureTransform(GpTexture* brush, REAL sx, REAL sy, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<TextureFill>(brush), QTransform::fromScale(sx, sy), order);
}
Status GdipRotateTextureTransform(GpTexture* brush, REAL angle, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<TextureFill>(brush), QTransform().rotate(angle), order);
}

}  // namespace quill::gdiplus
