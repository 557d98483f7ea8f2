/*
 * Implements linear gradient brushes. The three creation functions all end in GdipCreateLineBrush,
 * which fills a LineGradient and hands it to make_brush. Both the rectangle-with-mode and the
 * angle forms first reduce their input to two end points, then overwrite the stored rect with the
 * caller's rectangle. Blend factors and preset colours are mutually exclusive: setting either one
 * clears the other. to_qbrush turns the stored state into a Qt linear gradient, using preset
 * colours first, then blend factors, then the plain two colours.
 */
#include <QLinearGradient>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/gdiplus/brush.h"
#include "platform/gdiplus/brush_private.h"
#include "platform/gdiplus/gdiplus_private.h"
#include "platform/gdiplus/geometry_private.h"

namespace quill::gdiplus {
namespace {

// Tile becomes repeat, every flip mode becomes reflect, and clamp becomes pad. Any value outside
// the enumeration falls through to repeat.
QGradient::Spread spread(WrapMode wrap) {
  switch (wrap) {
    case WrapModeTile:
      return QGradient::RepeatSpread;
    case WrapModeTileFlipX:
    case WrapModeTileFlipY:
    case WrapModeTileFlipXY:
      return QGradient::ReflectSpread;
    case WrapModeClamp:
      return QGradient::PadSpread;
  }
  return QGradient::RepeatSpread;
}

}  // namespace

namespace detail {

// The rectangle and path arguments are not used, so the gradient runs only along point1 to point2
// in brush space.
QBrush to_qbrush(const LineGradient& b, const QRectF&, QPainterPath&) {
  QLinearGradient gradient(b.point1.X, b.point1.Y, b.point2.X, b.point2.Y);
  gradient.setSpread(spread(b.wrap));
  QGradientStops stops;
  // Preset colours and positions are always assigned together with the same count, so indexing
  // both by i stays in range.
  if (!b.preset_colours.empty()) {
    for (std::size_t i = 0; i < b.preset_colours.size(); ++i)
      stops.append({b.preset_positions[i], detail::to_qcolor(b.preset_colours[i])});
  } else if (!b.blend_factors.empty()) {
    // Each blend factor gives one stop at its position, mixing the two end colours by that factor.
    // Factors and positions are stored together with equal counts.
    for (std::size_t i = 0; i < b.blend_factors.size(); ++i)
      stops.append({b.blend_positions[i], mix(b.colours[0], b.colours[1], b.blend_factors[i], b.gamma)});
  } else {
    // Gamma-corrected interpolation is approximated with intermediate stops.
    const int steps = b.gamma ? 16 : 1;
    // Without gamma, steps is 1, which gives two stops at 0 and 1. With gamma, steps is 16, which
    // gives 17 stops at 0, 1/16, …, 1.
    for (int i = 0; i <= steps; ++i) {
      const qreal t = static_cast<qreal>(i) / steps;
      stops.append({t, mix(b.colours[0], b.colours[1], t, b.gamma)});
    }
  }
  gradient.setStops(stops);
  QBrush brush(gradient);
  // The brush transform is applied on top of the gradient's own coordinates.
  brush.setTransform(b.transform);
  return brush;
}

}  // namespace detail

Status GdipCreateLineBrush(const PointF* point1, const PointF* point2, ARGB colour1, ARGB colour2, WrapMode wrap,
                           GpLineGradient** brush) {
  // The output is cleared before validation, so it is null on every failure path.
  if (brush != nullptr) *brush = nullptr;
  // Clamp is a valid WrapMode but is refused at creation, so a brush never starts with it.
  if (point1 == nullptr || point2 == nullptr || wrap == WrapModeClamp || !detail::valid_wrap(wrap))
    return InvalidParameter;
  if (point1->X == point2->X && point1->Y == point2->Y) return OutOfMemory;  // GDI+'s answer for a zero-length line
  LineGradient b;
  b.point1 = *point1;
  b.point2 = *point2;
  b.colours[0] = colour1;
  b.colours[1] = colour2;
  b.wrap = wrap;
  // The stored rect is the bounding box of the two points, squared off when the line is
  // axis-aligned. For example, (10,20) to (50,20) gives w=40 and h=0, so h becomes 40 and rect is
  // {10,20,40,40}. Both sizes cannot be zero here, because equal points were rejected above.
  const REAL x = std::min(point1->X, point2->X), y = std::min(point1->Y, point2->Y);
  REAL w = std::abs(point2->X - point1->X), h = std::abs(point2->Y - point1->Y);
  if (w == 0) w = h;
  if (h == 0) h = w;
  b.rect = RectF{x, y, w, h};
  return detail::make_brush(std::move(b), brush);
}

Status GdipCreateLineBrushFromRect(const RectF* rect, ARGB colour1, ARGB colour2, LinearGradientMode mode,
                                   WrapMode wrap, GpLineGradient** brush) {
  if (brush != nullptr) *brush = nullptr;
  if (rect == nullptr || rect->Width <= 0 || rect->Height <= 0 || mode < LinearGradientModeHorizontal ||
      mode > LinearGradientModeBackwardDiagonal)
    return InvalidParameter;
  const REAL x = rect->X, y = rect->Y, w = rect->Width, h = rect->Height;
  // By default the line runs along the top edge from the left corner to the right corner, which is
  // the horizontal mode.
  PointF p1{x, y}, p2{x + w, y};
  const REAL diagonal = std::sqrt(w * w + h * h);
  const REAL reach = 2 * w * h / diagonal;  // distance between the corner iso-lines
  switch (mode) {
    case LinearGradientModeHorizontal:
      break;
    case LinearGradientModeVertical:
      p2 = {x, y + h};
      break;
    case LinearGradientModeForwardDiagonal:
      // The line steps along the unit vector (h,w)/diagonal, the normal of the
      // bottom-left-to-top-right diagonal, until it reaches the bottom-right corner's iso-line.
      // For a 3×4 rect: diagonal=5 and reach=4.8, so p2 is (x+3.84, y+2.88).
      p2 = {x + h / diagonal * reach, y + w / diagonal * reach};
      break;
    case LinearGradientModeBackwardDiagonal:
      // This mirrors the forward case. The line starts at the top-right corner and heads along
      // (-h,w)/diagonal until it reaches the bottom-left corner's iso-line.
      p1 = {x + w, y};
      p2 = {x + w - h / diagonal * reach, y + w / diagonal * reach};
      break;
  }
  const Status s = GdipCreateLineBrush(&p1, &p2, colour1, colour2, wrap, brush);
  // GdipCreateLineBrush stored the bounding box of p1 and p2; the caller's rectangle replaces it.
  if (s == Ok) kind_of<LineGradient>(*brush)->rect = *rect;
  return s;
}

Status GdipCreateLineBrushFromRectWithAngle(const RectF* rect, ARGB colour1, ARGB colour2, REAL angle,
                                            BOOL angle_scalable, WrapMode wrap, GpLineGradient** brush) {
  if (brush != nullptr) *brush = nullptr;
  if (rect == nullptr || rect->Width <= 0 || rect->Height <= 0) return InvalidParameter;
  const double radians = angle * M_PI / 180.0;
  double ux = std::cos(radians), uy = std::sin(radians);
  // Iso-line normals scale by the inverse of the stretch, so the direction is weighted by (Height,
  // Width) and then renormalised. For 45° on a 200×100 rect, this gives (100,200)/|…| ≈ (0.447,
  // 0.894).
  if (angle_scalable != 0) {
    // The angle is meant for a square that is then stretched to the rectangle.
    ux *= rect->Height;
    uy *= rect->Width;
    const double length = std::hypot(ux, uy);
    ux /= length;
    uy /= length;
  }
  const double cx = rect->X + rect->Width / 2.0, cy = rect->Y + rect->Height / 2.0;
  double lo = 0, hi = 0;
  // Each corner is projected onto the unit direction, measured from the centre. lo and hi become
  // the rearmost and foremost extents, so the first colour touches one corner and the second
  // colour touches the opposite one.
  for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
    const double projection = dx * rect->Width / 2.0 * ux + dy * rect->Height / 2.0 * uy;
    lo = std::min(lo, projection);
    hi = std::max(hi, projection);
  }
  // For angle 0 on {0,0,100,50}: u=(1,0) and the projections are ±50, so p1=(0,25) and
  // p2=(100,25). Since hi−lo = W·|ux| + H·|uy| > 0, the two points never coincide.
  const PointF p1{static_cast<REAL>(cx + ux * lo), static_cast<REAL>(cy + uy * lo)};
  const PointF p2{static_cast<REAL>(cx + ux * hi), static_cast<REAL>(cy + uy * hi)};
  const Status s = GdipCreateLineBrush(&p1, &p2, colour1, colour2, wrap, brush);
  if (s == Ok) kind_of<LineGradient>(*brush)->rect = *rect;
  return s;
}

Status GdipSetLineColors(GpLineGradient* brush, ARGB colour1, ARGB colour2) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr) return InvalidParameter;
  b->colours[0] = colour1;
  b->colours[1] = colour2;
  return Ok;
}

Status GdipGetLineColors(GpLineGradient* brush, ARGB* colours) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || colours == nullptr) return InvalidParameter;
  // colours must have room for two entries.
  colours[0] = b->colours[0];
  colours[1] = b->colours[1];
  return Ok;
}

Status GdipGetLineRect(GpLineGradient* brush, RectF* rect) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || rect == nullptr) return InvalidParameter;
  *rect = b->rect;
  return Ok;
}

Status GdipSetLineGammaCorrection(GpLineGradient* brush, BOOL use_gamma) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr) return InvalidParameter;
  b->gamma = use_gamma != 0;
  return Ok;
}

Status GdipGetLineGammaCorrection(GpLineGradient* brush, BOOL* use_gamma) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || use_gamma == nullptr) return InvalidParameter;
  *use_gamma = b->gamma ? 1 : 0;
  return Ok;
}

Status GdipGetLineBlendCount(GpLineGradient* brush, INT* count) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || count == nullptr) return InvalidParameter;
  *count = b->blend_factors.empty() ? 1 : static_cast<INT>(b->blend_factors.size());
  return Ok;
}

Status GdipSetLineBlend(GpLineGradient* brush, const REAL* factors, const REAL* positions, INT count) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || factors == nullptr || positions == nullptr || count <= 0) return InvalidParameter;
  // Only the two end positions are checked. A single factor may sit at any position, and interior
  // positions are stored as given.
  if (count >= 2 && (positions[0] != 0.0f || positions[count - 1] != 1.0f)) return InvalidParameter;
  b->blend_factors.assign(factors, factors + count);
  b->blend_positions.assign(positions, positions + count);
  // Clearing the preset makes to_qbrush use these factors from now on.
  b->preset_colours.clear();
  b->preset_positions.clear();
  return Ok;
}

Status GdipGetLineBlend(GpLineGradient* brush, REAL* factors, REAL* positions, INT count) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || factors == nullptr || positions == nullptr || count <= 0) return InvalidParameter;
  // With no blend stored, a single default entry is written, and count ≥ 1 guarantees room for it.
  if (b->blend_factors.empty()) {
    factors[0] = 1.0f;
    positions[0] = 0.0f;
    return Ok;
  }
  // The buffer must hold every stored factor. Larger buffers are accepted, and entries past the
  // stored count are left untouched.
  if (static_cast<std::size_t>(count) < b->blend_factors.size()) return InsufficientBuffer;
  std::copy(b->blend_factors.begin(), b->blend_factors.end(), factors);
  std::copy(b->blend_positions.begin(), b->blend_positions.end(), positions);
  return Ok;
}

Status GdipGetLinePresetBlendCount(GpLineGradient* brush, INT* count) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || count == nullptr) return InvalidParameter;
  *count = static_cast<INT>(b->preset_colours.size());
  return Ok;
}

Status GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* colours, const REAL* positions, INT count) {
  LineGradient* b = kind_of<LineGradient>(brush);
  // A preset blend needs at least two colours, and the same minimum applies to the getter's buffer
  // below.
  if (b == nullptr || colours == nullptr || positions == nullptr || count < 2) return InvalidParameter;
  if (positions[0] != 0.0f || positions[count - 1] != 1.0f) return InvalidParameter;
  b->preset_colours.assign(colours, colours + count);
  b->preset_positions.assign(positions, positions + count);
  // Clearing the factors keeps presets and factors exclusive.
  b->blend_factors.clear();
  b->blend_positions.clear();
  return Ok;
}

Status GdipGetLinePresetBlend(GpLineGradient* brush, ARGB* colours, REAL* positions, INT count) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || colours == nullptr || positions == nullptr || count < 2) return InvalidParameter;
  // There is no fallback when no preset exists, unlike GdipGetLineBlend.
  if (b->preset_colours.empty()) return GenericError;  // GDI+ has no preset blend to give
  if (static_cast<std::size_t>(count) < b->preset_colours.size()) return InsufficientBuffer;
  std::copy(b->preset_colours.begin(), b->preset_colours.end(), colours);
  std::copy(b->preset_positions.begin(), b->preset_positions.end(), positions);
  return Ok;
}

Status GdipSetLineSigmaBlend(GpLineGradient* brush, REAL focus, REAL scale) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || focus < 0 || focus > 1 || scale < 0 || scale > 1) return InvalidParameter;
  // A bell shape: a normal-curve rise to `scale` at the focus, and a fall after it.
  constexpr int kSamples = 33;
  std::vector<REAL> factors, positions;
  // This is the normal distribution's CDF at mean 0.5 and standard deviation 0.25, so it runs from
  // about 0.023 at t=0 to about 0.977 at t=1.
  auto sigmoid = [](double t) { return 0.5 * (1.0 + std::erf((t - 0.5) * 4.0 / std::sqrt(2.0))); };
  // Positions are i/32, so they start at 0 and end at 1 as GdipSetLineBlend requires. For focus
  // 0.5 and scale 1, the factors are about 0.023 at 0, 0.977 at 0.5 and 0.023 at 1. A focus of 0
  // or 1 makes that end's sample exactly scale.
  for (int i = 0; i < kSamples; ++i) {
    const double p = static_cast<double>(i) / (kSamples - 1);
    double f = 0;
    if (p <= focus)
      f = focus > 0 ? sigmoid(p / focus) : 1.0;
    else
      f = focus < 1 ? 1.0 - sigmoid((p - focus) / (1.0 - focus)) : 1.0;
    factors.push_back(static_cast<REAL>(f * scale));
    positions.push_back(static_cast<REAL>(p));
  }
  return GdipSetLineBlend(brush, factors.data(), positions.data(), kSamples);
}

Status GdipSetLineLinearBlend(GpLineGradient* brush, REAL focus, REAL scale) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || focus < 0 || focus > 1 || scale < 0 || scale > 1) return InvalidParameter;
  std::vector<REAL> factors, positions;
  // This builds a triangle: 0 at position 0, scale at focus, and 0 at position 1. Focus 0.25 with
  // scale 0.8 gives factors {0, 0.8, 0} at {0, 0.25, 1}, and focus 0 gives {scale, 0} at {0, 1}.
  if (focus > 0) {
    factors.push_back(0);
    positions.push_back(0);
  }
  factors.push_back(scale);
  positions.push_back(focus);
  if (focus < 1) {
    factors.push_back(0);
    positions.push_back(1);
  }
  // This branch is reached only when focus compares neither above 0 nor below 1, as a NaN does. It
  // then yields a flat blend of scale from 0 to 1.
  if (factors.size() == 1) {
    factors.push_back(scale);
    positions = {0, 1};
  }
  return GdipSetLineBlend(brush, factors.data(), positions.data(), static_cast<INT>(factors.size()));
}

Status GdipSetLineWrapMode(GpLineGradient* brush, WrapMode wrap) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || !detail::valid_wrap(wrap)) return InvalidParameter;
  // Clamp is accepted but not stored, so no function in this file ever puts clamp into wrap.
  if (wrap != WrapModeClamp) b->wrap = wrap;  // GDI+ ignores clamp here
  return Ok;
}

Status GdipGetLineWrapMode(GpLineGradient* brush, WrapMode* wrap) {
  LineGradient* b = kind_of<LineGradient>(brush);
  if (b == nullptr || wrap == nullptr) return InvalidParameter;
  *wrap = b->wrap;
  return Ok;
}

Status GdipSetLineTransform(GpLineGradient* brush, const GpMatrix* matrix) {
  return detail::set_transform(detail::transform_of<LineGradient>(brush), matrix);
}
Status GdipGetLineTransform(GpLineGradient* brush, GpMatrix* matrix) {
  return detail::get_transform(detail::transform_of<LineGradient>(brush), matrix);
}
Status GdipResetLineTransform(GpLineGradient* brush) {
  return detail::reset_transform(detail::transform_of<LineGradient>(brush));
}
Status GdipMultiplyLineTransform(GpLineGradient* brush, const GpMatrix* matrix, MatrixOrder order) {
  // The matrix pointer is checked here because matrix->transform is read before the helper is
  // called.
  if (matrix == nullptr) return InvalidParameter;
  return detail::multiply_transform(detail::transform_of<LineGradient>(brush), matrix->transform, order);
}
Status GdipTranslateLineTransform(GpLineGradient* brush, REAL dx, REAL dy, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<LineGradient>(brush), QTransform::fromTranslate(dx, dy),
                                    order);
}
Status GdipScaleLineTransform(GpLineGradient* brush, REAL sx, REAL sy, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<LineGradient>(brush), QTransform::fromScale(sx, sy), order);
}
Status GdipRotateLineTransform(GpLineGradient* brush, REAL angle, MatrixOrder order) {
  // QTransform::rotate takes degrees, so angle is passed through unchanged.
  return detail::multiply_transform(detail::transform_of<LineGradient>(brush), QTransform().rotate(angle), order);
}

}  // namespace quill::gdiplus
