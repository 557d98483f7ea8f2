/*
 * Helpers shared by every brush kind, plus the three entry points that accept a brush of any kind.
 * to_qbrush dispatches on the brush's variant to the overload for its kind. copy_brush and
 * make_brush allocate without throwing and count each object they create, which GdipDeleteBrush
 * balances. The transform helpers check their arguments once for every kind that has a matrix.
 */
#include "platform/gdiplus/brush.h"

#include <cmath>
#include <new>

#include "platform/gdiplus/brush_private.h"
#include "platform/gdiplus/gdiplus_private.h"
#include "platform/gdiplus/geometry_private.h"

namespace quill::gdiplus {

using detail::note_deleted;

namespace detail {

QBrush to_qbrush(const GpBrush& b, const QRectF& area, QPainterPath& clip) {
  // The clip is reset before the kind's overload runs, so a kind that sets no clip leaves it
  // empty.
  clip = QPainterPath();
  return std::visit([&](const auto& kind) { return to_qbrush(kind, area, clip); }, b.kind);
}

GpBrush* copy_brush(const GpBrush& brush) {
  auto* copy = new (std::nothrow) GpBrush(brush);
  if (copy != nullptr) note_created();
  return copy;
}

Status make_brush(BrushKind kind, GpBrush** out) {
  // *out is nulled before creation_status and the allocation, so a caller sees null on every
  // failure after this point.
  if (out == nullptr) return InvalidParameter;
  *out = nullptr;
  if (const Status s = creation_status(); s != Ok) return s;
  *out = new (std::nothrow) GpBrush{std::move(kind)};
  if (*out == nullptr) return OutOfMemory;
  note_created();
  return Ok;
}

bool valid_wrap(WrapMode wrap) { return wrap >= WrapModeTile && wrap <= WrapModeClamp; }

// Interpolates each channel from a at t=0 to b at t=1. With gamma, red, green and blue blend in
// 2.2-power space while alpha stays linear. Example: 0 and 255 at t=0.5 give 128 linear but about
// 0.73, or 186, with gamma.
QColor mix(ARGB a, ARGB b, qreal t, bool gamma) {
  auto channel = [&](int shift, bool linearise) {
    const qreal ca = ((a >> shift) & 0xFF) / 255.0;
    const qreal cb = ((b >> shift) & 0xFF) / 255.0;
    if (!linearise) return ca + (cb - ca) * t;
    const qreal la = std::pow(ca, 2.2);
    const qreal lb = std::pow(cb, 2.2);
    return std::pow(la + (lb - la) * t, 1.0 / 2.2);
  };
  return QColor::fromRgbF(static_cast<float>(channel(16, gamma)), static_cast<float>(channel(8, gamma)),
                          static_cast<float>(channel(0, gamma)), static_cast<float>(channel(24, false)));
}

Status set_transform(QTransform* transform, const GpMatrix* matrix) {
  if (transform == nullptr || matrix == nullptr) return InvalidParameter;
  // A matrix that cannot be inverted is refused, and the stored transform is left unchanged.
  if (!matrix->transform.isInvertible()) return InvalidParameter;
  *transform = matrix->transform;
  return Ok;
}

Status get_transform(const QTransform* transform, GpMatrix* matrix) {
  if (transform == nullptr || matrix == nullptr) return InvalidParameter;
  matrix->transform = *transform;
  return Ok;
}

Status reset_transform(QTransform* transform) {
  if (transform == nullptr) return InvalidParameter;
  transform->reset();
  return Ok;
}

Status multiply_transform(QTransform* transform, const QTransform& other, MatrixOrder order) {
  // Any order other than prepend or append is refused before the transform is touched.
  if (transform == nullptr || (order != MatrixOrderPrepend && order != MatrixOrderAppend)) return InvalidParameter;
  combine(*transform, other, order);
  return Ok;
}

}  // namespace detail

Status GdipDeleteBrush(GpBrush* brush) {
  if (brush == nullptr) return InvalidParameter;
  delete brush;
  note_deleted();
  return Ok;
}

// On allocation failure *clone is set to null and OutOfMemory is returned.
Status GdipCloneBrush(GpBrush* brush, GpBrush** clone) {
  if (brush == nullptr || clone == nullptr) return InvalidParameter;
  *clone = detail::copy_brush(*brush);
  return *clone == nullptr ? OutOfMemory : Ok;
}

Status GdipGetBrushType(GpBrush* brush, BrushType* type) {
  if (brush == nullptr || type == nullptr) return InvalidParameter;
  *type = brush->type();
  return Ok;
}

}  // namespace quill::gdiplus
