/*
 * Implements path gradient brushes. Each brush has a closed boundary, a centre point with its own
 * colour and a surround colour, all in brush space under a brush transform. The creation calls
 * build the boundary and the centre, and the setters and getters edit the same PathGradient record
 * through kind_of. When drawing, detail::to_qbrush paints the gradient pixel by pixel into an
 * image over the painted area. It uses boundary_fraction to place each pixel between the centre
 * and the boundary, and it hands back the boundary in device space as the clip.
 */
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/gdiplus/brush.h"
#include "platform/gdiplus/brush_private.h"
#include "platform/gdiplus/geometry_private.h"

namespace quill::gdiplus {
namespace {

// Fraction of the way from the centre to the boundary along the ray through p.
qreal boundary_fraction(const QPolygonF& polygon, QPointF centre, QPointF p) {
  // d is the ray direction. A point lying exactly on the centre gives 0, the pure centre position.
  const QPointF d = p - centre;
  if (d.isNull()) return 0.0;
  qreal best = -1.0;
  for (int i = 0; i < polygon.size(); ++i) {
    const QPointF a = polygon[i];
    const QPointF b = polygon[(i + 1) % polygon.size()];
    const QPointF e = b - a;
    // Each edge a→b is intersected with the ray centre + t·d by solving centre + t·d = a + u·e
    // with 2D cross products. A near-zero denominator means the edge is parallel to the ray and is
    // skipped.
    const qreal denom = d.x() * e.y() - d.y() * e.x();
    if (std::abs(denom) < 1e-12) continue;
    const QPointF ac = a - centre;
    const qreal t = (ac.x() * e.y() - ac.y() * e.x()) / denom;  // along d
    const qreal u = (ac.x() * d.y() - ac.y() * d.x()) / denom;  // along e
    // Only hits ahead of the centre (t > 0) and within the edge (0 ≤ u ≤ 1) count. The nearest hit
    // wins, since the first boundary crossing is what bounds the point.
    if (t > 0 && u >= 0 && u <= 1 && (best < 0 || t < best)) best = t;
  }
  // p itself sits at t = 1, so a boundary at t = best gives the fraction 1/best. For example, with
  // centre (0,0), square edges at x = ±10 and p = (5,0), the ray hits x = 10 at t = 2, giving 0.5.
  // No hit, or a point past the boundary (best < 1), gives 1.
  return best <= 0 ? 1.0 : std::min(1.0 / best, 1.0);
}

}  // namespace

namespace detail {

QBrush to_qbrush(const PathGradient& b, const QRectF& area, QPainterPath& clip) {
  // The image covers the painted area rounded out to whole pixels, but never more than the
  // 8192-pixel square around the origin. An empty overlap still yields a 1×1 image.
  const QRect box = area.toAlignedRect().intersected(QRect(-4096, -4096, 8192, 8192));
  QImage picture(std::max(box.width(), 1), std::max(box.height(), 1), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  const QPolygonF polygon = b.boundary.toFillPolygon();
  // Pixels are produced in device space and brought back into brush space, where the boundary, the
  // polygon and the centre are defined.
  const QTransform inverse = b.transform.inverted();
  const QPointF centre(b.centre.X, b.centre.Y);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      // Each sample is taken at the pixel's centre, hence the half-pixel offset.
      const QPointF p = inverse.map(QPointF(box.x() + x + 0.5, box.y() + y + 0.5));
      // Pixels outside the boundary keep the transparent fill from above.
      if (!b.boundary.contains(p)) continue;
      // The fraction runs from the centre to the boundary and sets how far this pixel's colour
      // lies between centre_colour and surround_colour.
      row[x] = mix(b.centre_colour, b.surround_colour, boundary_fraction(polygon, centre, p), false).rgba();
    }
  }
  // The clip is the boundary mapped to device space, so drawing stays inside the shape even where
  // the image is larger.
  clip = b.transform.map(b.boundary);
  QBrush brush(picture);
  // Image pixel (0,0) stands for the device point at box's top-left corner, so the texture is
  // shifted there.
  brush.setTransform(QTransform::fromTranslate(box.x(), box.y()));
  return brush;
}

}  // namespace detail

Status GdipCreatePathGradient(const PointF* points, INT count, WrapMode wrap, GpPathGradient** brush) {
  if (brush != nullptr) *brush = nullptr;
  // *brush is cleared first so that every failure leaves it null. A count below 2 is reported as
  // OutOfMemory even when points is also null. A null array or an invalid wrap mode otherwise
  // gives InvalidParameter.
  if (points == nullptr || count < 2 || !detail::valid_wrap(wrap)) return count < 2 ? OutOfMemory : InvalidParameter;
  PathGradient b;
  b.wrap = wrap;
  b.boundary.moveTo(points[0].X, points[0].Y);
  double cx = points[0].X, cy = points[0].Y;
  for (INT i = 1; i < count; ++i) {
    b.boundary.lineTo(points[i].X, points[i].Y);
    cx += points[i].X;
    cy += points[i].Y;
  }
  b.boundary.closeSubpath();
  // The default centre is the plain mean of the points: (0,0), (10,0) and (0,10) give (3.33,
  // 3.33).
  b.centre = PointF{static_cast<REAL>(cx / count), static_cast<REAL>(cy / count)};
  return detail::make_brush(std::move(b), brush);
}

Status GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush) {
  if (brush != nullptr) *brush = nullptr;
  if (path == nullptr) return InvalidParameter;
  // The path is flattened into points only to pass the shared creation checks. A polygon with
  // fewer than 2 points fails with OutOfMemory.
  const QPolygonF polygon = path->path.toFillPolygon();
  std::vector<PointF> points;
  for (const QPointF& p : polygon) points.push_back({static_cast<REAL>(p.x()), static_cast<REAL>(p.y())});
  const Status s = GdipCreatePathGradient(points.data(), static_cast<INT>(points.size()), WrapModeClamp, brush);
  if (s == Ok) {
    PathGradient* b = kind_of<PathGradient>(*brush);
    // On success, the flattened boundary is replaced by the path itself, so curves are kept. The
    // centre moves from the point mean to the middle of the path's bounding box.
    b->boundary = path->path;
    const QPointF c = path->path.boundingRect().center();
    b->centre = PointF{static_cast<REAL>(c.x()), static_cast<REAL>(c.y())};
  }
  return s;
}

Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB colour) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr) return InvalidParameter;
  b->centre_colour = colour;
  return Ok;
}

Status GdipGetPathGradientCenterColor(GpPathGradient* brush, ARGB* colour) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr || colour == nullptr) return InvalidParameter;
  *colour = b->centre_colour;
  return Ok;
}

Status GdipSetPathGradientSurroundColor(GpPathGradient* brush, ARGB colour) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr) return InvalidParameter;
  b->surround_colour = colour;
  return Ok;
}

Status GdipGetPathGradientTransform(GpPathGradient* brush, GpMatrix* matrix) {
  // The transform calls locate the PathGradient's transform through transform_of and leave the
  // checks and updates to the shared detail helpers.
  return detail::get_transform(detail::transform_of<PathGradient>(brush), matrix);
}
Status GdipSetPathGradientTransform(GpPathGradient* brush, GpMatrix* matrix) {
  return detail::set_transform(detail::transform_of<PathGradient>(brush), matrix);
}
Status GdipResetPathGradientTransform(GpPathGradient* brush) {
  return detail::reset_transform(detail::transform_of<PathGradient>(brush));
}
Status GdipMultiplyPathGradientTransform(GpPathGradient* brush, const GpMatrix* matrix, MatrixOrder order) {
  if (matrix == nullptr) return InvalidParameter;
  return detail::multiply_transform(detail::transform_of<PathGradient>(brush), matrix->transform, order);
}
Status GdipTranslatePathGradientTransform(GpPathGradient* brush, REAL dx, REAL dy, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<PathGradient>(brush), QTransform::fromTranslate(dx, dy),
                                    order);
}
Status GdipScalePathGradientTransform(GpPathGradient* brush, REAL sx, REAL sy, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<PathGradient>(brush), QTransform::fromScale(sx, sy), order);
}
Status GdipRotatePathGradientTransform(GpPathGradient* brush, REAL angle, MatrixOrder order) {
  return detail::multiply_transform(detail::transform_of<PathGradient>(brush), QTransform().rotate(angle), order);
}

Status GdipSetPathGradientPath(GpPathGradient* brush, const GpPath* path) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr || path == nullptr) return InvalidParameter;
  // Only the boundary changes. The centre point stays where it was and is not recomputed for the
  // new shape.
  b->boundary = path->path;
  return Ok;
}

Status GdipGetPathGradientPath(GpPathGradient* brush, GpPath* path) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr || path == nullptr) return InvalidParameter;
  path->path = b->boundary;
  return Ok;
}

Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const PointF* point) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr || point == nullptr) return InvalidParameter;
  b->centre = *point;
  return Ok;
}

Status GdipGetPathGradientCenterPoint(GpPathGradient* brush, PointF* point) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr || point == nullptr) return InvalidParameter;
  *point = b->centre;
  return Ok;
}

Status GdipGetPathGradientRect(GpPathGradient* brush, RectF* rect) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr || rect == nullptr) return InvalidParameter;
  // This is the bounding box of the untransformed boundary, in brush space.
  const QRectF r = b->boundary.boundingRect();
  *rect = RectF{static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()),
                static_cast<REAL>(r.height())};
  return Ok;
}

Status GdipSetPathGradientWrapMode(GpPathGradient* brush, WrapMode wrap) {
  PathGradient* b = kind_of<PathGradient>(brush);
  // The wrap mode is validated here just as it is at creation.
  if (b == nullptr || !detail::valid_wrap(wrap)) return InvalidParameter;
  b->wrap = wrap;
  return Ok;
}

Status GdipGetPathGradientWrapMode(GpPathGradient* brush, WrapMode* wrap) {
  PathGradient* b = kind_of<PathGradient>(brush);
  if (b == nullptr || wrap == nullptr) return InvalidParameter;
  *wrap = b->wrap;
  return Ok;
}

}  // namespace quill::gdiplus
