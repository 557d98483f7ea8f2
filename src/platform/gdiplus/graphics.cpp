/*
 * Graphics objects that draw on an image's current frame or on a device context's image, keeping a
 * world transform, a clip, a smoothing mode and a text hint between calls. The clip is stored in
 * device coordinates: each SetClip call maps its shape through the world transform current at that
 * moment, and the getters map it back through the inverse. Every drawing operation builds a
 * Canvas, which locks the device context, opens a painter on the target and applies the stored
 * state. Between GdipGetDC and GdipReleaseDC the graphics is marked busy, and a Canvas built in
 * that time only reports ObjectBusy.
 */
#include "platform/gdiplus/graphics.h"

#include <cmath>
#include <new>

#include "platform/gdiplus/gdiplus_private.h"
#include "platform/gdiplus/geometry_private.h"
#include "platform/gdiplus/graphics_private.h"
#include "platform/gdiplus/image_private.h"

namespace quill::gdiplus {

using detail::creation_status;
using detail::note_created;
using detail::note_deleted;

namespace detail {

// The same value for every graphics and both axes; the graphics itself is never read.
REAL graphics_dpi(const GpGraphics&) { return 96.0f; }

// Divides the device size by the pixel ratio and rounds up, so a partly covered logical pixel
// still counts. Subtracting 1e-6 first stops an exact quotient from rounding up through float
// error. For example, 301 pixels at ratio 2 give 150.5 and then 151, while 300 give exactly 150.
QSize logical_size(const QImage& image) {
  const qreal ratio = image.devicePixelRatio();
  if (ratio == 1.0) return image.size();
  return QSize(static_cast<int>(std::ceil(image.width() / ratio - 1e-6)),
               static_cast<int>(std::ceil(image.height() / ratio - 1e-6)));
}

// A device context's area is its image less its origin, read under the context's lock so the image
// cannot change meanwhile.
QRect target_bounds(GpGraphics& graphics) {
  if (graphics.image != nullptr) return QRect(QPoint(0, 0), logical_size(current_frame(*graphics.image)));
  std::lock_guard hold(graphics.dc->lock());
  const QImage& image = graphics.dc->image();
  const QPoint origin = graphics.dc->origin();
  return QRect(QPoint(0, 0), logical_size(image) - QSize(origin.x(), origin.y()));
}

// On any failure the constructor leaves status_ set and the painter inactive. For a device
// context, lock_ keeps the context locked for the Canvas's whole life.
Canvas::Canvas(GpGraphics& graphics) : graphics_(graphics) {
  if (graphics.dc_out) {
    status_ = ObjectBusy;
    return;
  }
  QImage* target = nullptr;
  QPoint origin(0, 0);
  if (graphics.image != nullptr) {
    target = &current_frame(*graphics.image);
  } else {
    lock_ = std::unique_lock(graphics.dc->lock());
    target = &graphics.dc->image();
    origin = graphics.dc->origin();
  }
  // An indexed frame is refused with InvalidParameter; a null image or a painter that will not
  // open gives GenericError.
  if (target->isNull() || target->format() == QImage::Format_Indexed8 || !painter_.begin(target)) {
    status_ = target->format() == QImage::Format_Indexed8 ? InvalidParameter : GenericError;
    return;
  }
  // A target with a device pixel ratio is drawn on in its logical pixels: the
  // painter scales every coordinate, and text and images are rasterised at
  // the device's resolution.
  bounds_ = QRect(QPoint(0, 0), logical_size(*target) - QSize(origin.x(), origin.y()));
  // Clipping is set while only the origin shift is in force, because the stored clip is already in
  // device space. Setting the world first would transform the clip a second time.
  const QTransform device = QTransform::fromTranslate(origin.x(), origin.y());
  painter_.setTransform(device);
  painter_.setClipRect(bounds_);
  if (graphics.clipped) painter_.setClipPath(graphics.clip, Qt::IntersectClip);
  // The world transform is applied before the origin shift, so drawing coordinates go through the
  // world transform first.
  painter_.setTransform(graphics.world * device);
  // After GdipSetSmoothingMode only None, AntiAlias, AntiAlias8x4 and AntiAlias8x8 can be stored,
  // so HighQuality is checked here only for a value set some other way.
  const bool smooth = graphics.smoothing == SmoothingModeAntiAlias || graphics.smoothing == SmoothingModeHighQuality ||
                      graphics.smoothing == SmoothingModeAntiAlias8x4 ||
                      graphics.smoothing == SmoothingModeAntiAlias8x8;
  painter_.setRenderHint(QPainter::Antialiasing, smooth);
  const bool aliased_text = graphics.text_hint == TextRenderingHintSingleBitPerPixelGridFit ||
                            graphics.text_hint == TextRenderingHintSingleBitPerPixel;
  painter_.setRenderHint(QPainter::TextAntialiasing, !aliased_text);
  // Image scaling is always smooth, whatever the smoothing mode.
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// The painter ends before the lock is released, so every pixel is written while the context is
// still held. changed() runs only for a device-context target, and only after unlocking.
Canvas::~Canvas() {
  if (painter_.isActive()) painter_.end();
  if (lock_.owns_lock()) {
    lock_.unlock();
    graphics_.dc->changed();
  }
}

}  // namespace detail

namespace {

// Clears *out before the creation-status check, so a failed creation never leaves the caller's old
// pointer in place.
Status make(GpGraphics** out) {
  if (out == nullptr) return InvalidParameter;
  *out = nullptr;
  if (const Status s = creation_status(); s != Ok) return s;
  *out = new (std::nothrow) GpGraphics;
  if (*out == nullptr) return OutOfMemory;
  note_created();
  return Ok;
}

bool valid_combine(CombineMode mode) { return mode >= CombineModeReplace && mode <= CombineModeComplement; }

// An unclipped graphics becomes an infinite region with an empty path. set_region reverses this
// and stores an empty path for an infinite region.
GpRegion region_of(const GpGraphics& g) {
  GpRegion region;
  region.infinite = !g.clipped;
  region.path = g.clip;
  return region;
}

void set_region(GpGraphics& g, const GpRegion& region) {
  g.clipped = !region.infinite;
  g.clip = region.infinite ? QPainterPath() : region.path;
}

// Combines the device-space `path` into the clip.
Status combine_clip(GpGraphics* g, const QPainterPath& path, bool infinite, CombineMode mode) {
  if (g == nullptr || !valid_combine(mode)) return InvalidParameter;
  GpRegion current = region_of(*g);
  GpRegion other;
  other.infinite = infinite;
  other.path = path;
  // combine_regions works on device-space paths. The result replaces the clip only after the mode
  // has been checked.
  detail::combine_regions(current, other, mode);
  set_region(*g, current);
  return Ok;
}

RectF to_rectf(const QRectF& r) {
  return RectF{static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()),
               static_cast<REAL>(r.height())};
}

// The visible area in device coordinates: clip within the target.
QPainterPath visible_area(GpGraphics& g) {
  QPainterPath area;
  area.addRect(detail::target_bounds(g));
  return g.clipped ? area.intersected(g.clip) : area;
}

// The product is built on a copy and kept only if it is invertible, so the clip and visibility
// getters can always invert the world. A zero scale, for example, is refused and leaves the world
// unchanged.
Status transform_world(GpGraphics* g, const QTransform& t, MatrixOrder order) {
  if (g == nullptr || (order != MatrixOrderPrepend && order != MatrixOrderAppend)) return InvalidParameter;
  QTransform next = g->world;
  detail::combine(next, t, order);
  if (!next.isInvertible()) return InvalidParameter;
  g->world = next;
  return Ok;
}

}  // namespace

Status GdipCreateFromHDC(win::HDC dc, GpGraphics** graphics) {
  if (graphics != nullptr) *graphics = nullptr;
  if (dc == nullptr) return OutOfMemory;  // GDI+'s answer for a null device context
  const Status s = make(graphics);
  if (s == Ok) (*graphics)->dc = dc;
  return s;
}

Status GdipDeleteGraphics(GpGraphics* graphics) {
  if (graphics == nullptr) return InvalidParameter;
  // The release hook, when set, runs before the object is freed, so it still sees the whole
  // graphics.
  if (graphics->release != nullptr) graphics->release(*graphics);
  delete graphics;
  note_deleted();
  return Ok;
}

Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (graphics != nullptr) *graphics = nullptr;
  if (image == nullptr || graphics == nullptr) return InvalidParameter;
  if (detail::current_frame(*image).format() == QImage::Format_Indexed8) return OutOfMemory;  // as GDI+ for indexed
  const Status s = make(graphics);
  if (s == Ok) (*graphics)->image = image;
  return s;
}

Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
  if (graphics == nullptr || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return InvalidParameter;
  // Stores the mode that the Canvas actually uses, so the getter reports it. Setting Default or
  // HighSpeed reads back as None, and HighQuality reads back as AntiAlias.
  graphics->smoothing = mode == SmoothingModeDefault || mode == SmoothingModeHighSpeed ? SmoothingModeNone
                        : mode == SmoothingModeHighQuality                             ? SmoothingModeAntiAlias
                                                                                       : mode;
  return Ok;
}

Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode) {
  if (graphics == nullptr || mode == nullptr) return InvalidParameter;
  *mode = graphics->smoothing;
  return Ok;
}

Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint) {
  if (graphics == nullptr || hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
    return InvalidParameter;
  graphics->text_hint = hint;
  return Ok;
}

Status GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint) {
  if (graphics == nullptr || hint == nullptr) return InvalidParameter;
  *hint = graphics->text_hint;
  return Ok;
}

Status GdipGetDC(GpGraphics* graphics, win::HDC* dc) {
  if (graphics == nullptr || dc == nullptr) return InvalidParameter;
  if (graphics->dc_out) return ObjectBusy;
  if (graphics->image != nullptr) {
    // An image target gets a new context over its current frame, owned by the graphics until
    // GdipReleaseDC resets it.
    graphics->image_dc = std::make_unique<win::ImageDeviceContext>(&detail::current_frame(*graphics->image));
    *dc = graphics->image_dc.get();
  } else {
    *dc = graphics->dc;
  }
  // While this flag is set, a second GdipGetDC returns ObjectBusy and so does every Canvas.
  graphics->dc_out = true;
  return Ok;
}

Status GdipReleaseDC(GpGraphics* graphics, win::HDC dc) {
  if (graphics == nullptr || dc == nullptr || !graphics->dc_out) return InvalidParameter;
  const win::HDC mine = graphics->image != nullptr ? graphics->image_dc.get() : graphics->dc;
  // Only the exact handle given out by GdipGetDC is accepted back.
  if (dc != mine) return InvalidParameter;
  graphics->image_dc.reset();
  graphics->dc_out = false;
  return Ok;
}

Status GdipSetClipGraphics(GpGraphics* graphics, GpGraphics* source, CombineMode mode) {
  if (source == nullptr) return InvalidParameter;
  return combine_clip(graphics, source->clip, !source->clipped, mode);
}

Status GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, CombineMode mode) {
  if (graphics == nullptr) return InvalidParameter;
  QPainterPath path;
  // normalized() accepts negative sizes. For example, x 10 with width -4 clips to the span from 6
  // to 10.
  path.addRect(QRectF(x, y, width, height).normalized());
  // The rectangle is fixed in device space now, so changing the world transform later does not
  // move the clip.
  return combine_clip(graphics, graphics->world.map(path), false, mode);
}

Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode) {
  if (graphics == nullptr || path == nullptr) return InvalidParameter;
  return combine_clip(graphics, graphics->world.map(path->path), false, mode);
}

Status GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, CombineMode mode) {
  if (graphics == nullptr || region == nullptr) return InvalidParameter;
  return combine_clip(graphics, graphics->world.map(region->path), region->infinite, mode);
}

Status GdipSetClipHrgn(GpGraphics* graphics, HRGN region, CombineMode mode) {
  if (graphics == nullptr || region == nullptr) return InvalidParameter;
  QPainterPath path;
  path.addRegion(region->region);  // device coordinates already
  return combine_clip(graphics, path, false, mode);
}

Status GdipResetClip(GpGraphics* graphics) {
  if (graphics == nullptr) return InvalidParameter;
  graphics->clipped = false;
  graphics->clip = QPainterPath();
  return Ok;
}

Status GdipTranslateClip(GpGraphics* graphics, REAL dx, REAL dy) {
  if (graphics == nullptr) return InvalidParameter;
  if (graphics->clipped) {
    // Only the world's linear part acts on the shift, because mapping the origin and subtracting
    // it cancels the translation. For example, under a world scale of 2, dx 5 moves the clip by 10
    // device pixels.
    const QPointF shift = graphics->world.map(QPointF(dx, dy)) - graphics->world.map(QPointF(0, 0));
    graphics->clip.translate(shift);
  }
  return Ok;
}

Status GdipGetClip(GpGraphics* graphics, GpRegion* region) {
  if (graphics == nullptr || region == nullptr) return InvalidParameter;
  region->infinite = !graphics->clipped;
  // Mapped back through the world transform current now, not the one in force when the clip was
  // set.
  region->path = graphics->clipped ? graphics->world.inverted().map(graphics->clip) : QPainterPath();
  return Ok;
}

Status GdipGetClipBounds(GpGraphics* graphics, RectF* bounds) {
  if (graphics == nullptr || bounds == nullptr) return InvalidParameter;
  // An unclipped graphics reports the bounds of the infinite path in world units.
  const QPainterPath device = graphics->clipped ? graphics->clip : detail::infinite_path();
  *bounds = to_rectf(graphics->world.inverted().map(device).boundingRect());
  return Ok;
}

Status GdipIsClipEmpty(GpGraphics* graphics, BOOL* result) {
  if (result != nullptr) *result = 0;
  if (graphics == nullptr || result == nullptr) return InvalidParameter;
  *result = graphics->clipped && graphics->clip.boundingRect().isEmpty() ? 1 : 0;
  return Ok;
}

Status GdipGetVisibleClipBounds(GpGraphics* graphics, RectF* bounds) {
  if (graphics == nullptr || bounds == nullptr) return InvalidParameter;
  *bounds = to_rectf(graphics->world.inverted().map(visible_area(*graphics)).boundingRect());
  return Ok;
}

Status GdipIsVisibleClipEmpty(GpGraphics* graphics, BOOL* result) {
  if (result != nullptr) *result = 0;
  if (graphics == nullptr || result == nullptr) return InvalidParameter;
  *result = visible_area(*graphics).boundingRect().isEmpty() ? 1 : 0;
  return Ok;
}

Status GdipIsVisiblePoint(GpGraphics* graphics, REAL x, REAL y, BOOL* result) {
  if (result != nullptr) *result = 0;
  if (graphics == nullptr || result == nullptr) return InvalidParameter;
  *result = visible_area(*graphics).contains(graphics->world.map(QPointF(x, y))) ? 1 : 0;
  return Ok;
}

Status GdipIsVisibleRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, BOOL* result) {
  if (result != nullptr) *result = 0;
  if (graphics == nullptr || result == nullptr) return InvalidParameter;
  QPainterPath rect;
  rect.addRect(QRectF(x, y, width, height));
  *result = visible_area(*graphics).intersects(graphics->world.map(rect)) ? 1 : 0;
  return Ok;
}

Status GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
  // A non-invertible matrix is refused here too, keeping the rule that the world can always be
  // inverted.
  if (graphics == nullptr || matrix == nullptr || !matrix->transform.isInvertible()) return InvalidParameter;
  graphics->world = matrix->transform;
  return Ok;
}

Status GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
  if (graphics == nullptr || matrix == nullptr) return InvalidParameter;
  matrix->transform = graphics->world;
  return Ok;
}

Status GdipResetWorldTransform(GpGraphics* graphics) {
  if (graphics == nullptr) return InvalidParameter;
  graphics->world.reset();
  return Ok;
}

Status GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, MatrixOrder order) {
  return transform_world(graphics, QTransform::fromTranslate(dx, dy), order);
}

Status GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, MatrixOrder order) {
  return transform_world(graphics, QTransform::fromScale(sx, sy), order);
}

Status GdipRotateWorldTransform(GpGraphics* graphics, REAL angle, MatrixOrder order) {
  return transform_world(graphics, QTransform().rotate(angle), order);
}

Status GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, MatrixOrder order) {
  if (matrix == nullptr) return InvalidParameter;
  return transform_world(graphics, matrix->transform, order);
}

Status GdipGetDpiX(GpGraphics* graphics, REAL* dpi) {
  if (graphics == nullptr || dpi == nullptr) return InvalidParameter;
  *dpi = detail::graphics_dpi(*graphics);
  return Ok;
}

Status GdipGetDpiY(GpGraphics* graphics, REAL* dpi) {
  if (graphics == nullptr || dpi == nullptr) return InvalidParameter;
  *dpi = detail::graphics_dpi(*graphics);
  return Ok;
}

}  // namespace quill::gdiplus
