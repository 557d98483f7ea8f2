#pragma once
// Brushes: one struct per kind, each with its own file (solid_fill.cpp,
// hatch_brush.cpp, line_gradient.cpp, texture_brush.cpp, path_gradient.cpp);
// the handle every flat function takes, GpBrush, holds one of them, and
// brush.cpp holds what the kinds share. A kind's functions find their
// struct with kind_of and answer InvalidParameter for a brush of another kind.

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <variant>
#include <vector>

#include "platform/gdiplus/status.h"
#include "platform/gdiplus/types.h"

namespace quill::gdiplus {

struct SolidFill {
  ARGB colour = 0xFF000000;
};

struct HatchFill {
  HatchStyle style = HatchStyleHorizontal;
  ARGB foreground = 0xFF000000;
  ARGB background = 0xFFFFFFFF;
};

struct TextureFill {
  QImage image;
  WrapMode wrap = WrapModeTile;
  QTransform transform;
};

struct PathGradient {
  QPainterPath boundary;
  PointF centre;
  ARGB centre_colour = 0xFF000000;
  ARGB surround_colour = 0xFFFFFFFF;
  WrapMode wrap = WrapModeTile;
  QTransform transform;
};

struct LineGradient {
  PointF point1, point2;
  ARGB colours[2] = {0, 0};
  RectF rect;
  bool gamma = false;
  // At most one of the two blends is set.
  std::vector<REAL> blend_factors, blend_positions;
  std::vector<ARGB> preset_colours;
  std::vector<REAL> preset_positions;
  WrapMode wrap = WrapModeTile;
  QTransform transform;
};

// The alternatives in the order of BrushType's values.
using BrushKind = std::variant<SolidFill, HatchFill, TextureFill, PathGradient, LineGradient>;

struct GpBrush {
  BrushKind kind;  // a solid black fill unless made otherwise

  BrushType type() const { return static_cast<BrushType>(kind.index()); }
};

// The brush's struct of kind `Kind`; nullptr for a null brush or another kind.
template <typename Kind>
Kind* kind_of(GpBrush* brush) {
  return brush != nullptr ? std::get_if<Kind>(&brush->kind) : nullptr;
}

namespace detail {

// The brush as a Qt brush for filling in device space whose drawing area
// bounds are `area` (used to render path gradients). `clip` receives the area
// outside which a clamped texture or path gradient paints nothing (empty path:
// no limit).
QBrush to_qbrush(const GpBrush& brush, const QRectF& area, QPainterPath& clip);
// Each kind's part of to_qbrush, in its own file; `clip` is empty on entry.
QBrush to_qbrush(const SolidFill& brush, const QRectF& area, QPainterPath& clip);
QBrush to_qbrush(const HatchFill& brush, const QRectF& area, QPainterPath& clip);
QBrush to_qbrush(const TextureFill& brush, const QRectF& area, QPainterPath& clip);
QBrush to_qbrush(const PathGradient& brush, const QRectF& area, QPainterPath& clip);
QBrush to_qbrush(const LineGradient& brush, const QRectF& area, QPainterPath& clip);

// A new brush object copying `brush`; nullptr when memory is short.
GpBrush* copy_brush(const GpBrush& brush);
// A new brush holding `kind` in `*out` (which must not be null), counted as
// a live object; the creation status of the drawing layer, or OutOfMemory.
Status make_brush(BrushKind kind, GpBrush** out);

// What the kinds share.
bool valid_wrap(WrapMode wrap);
// `a` mixed towards `b` by `t`, in linear light when `gamma`.
QColor mix(ARGB a, ARGB b, qreal t, bool gamma);
// The transform operations of line, texture and path gradient brushes, on
// the kind's transform (null: a null brush or another kind).
Status set_transform(QTransform* transform, const GpMatrix* matrix);
Status get_transform(const QTransform* transform, GpMatrix* matrix);
Status reset_transform(QTransform* transform);
Status multiply_transform(QTransform* transform, const QTransform& other, MatrixOrder order);

// The transform of the brush's struct of kind `Kind`, or nullptr.
template <typename Kind>
QTransform* transform_of(GpBrush* brush) {
  Kind* kind = kind_of<Kind>(brush);
  return kind != nullptr ? &kind->transform : nullptr;
}

}  // namespace detail
}  // namespace quill::gdiplus
