// Drawing operations of graphics contexts.
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/gdiplus/brush_private.h"
#include "platform/gdiplus/font_private.h"
#include "platform/gdiplus/gdiplus_private.h"
#include "platform/gdiplus/geometry_private.h"
#include "platform/gdiplus/graphics.h"
#include "platform/gdiplus/graphics_private.h"
#include "platform/gdiplus/image_private.h"
#include "platform/gdiplus/pen_private.h"
#include "platform/gdiplus/text_layout_cache.h"

namespace quill::gdiplus {

using detail::Canvas;

namespace {

// Used as the line width for text that does not wrap, and as the layout box's width or height when
// the given one is not positive, so such text is neither wrapped nor cut on that side.
constexpr qreal kUnbounded = 1e7;

// On a target with a device pixel ratio, an aliased stroke whose width is an
// odd number of pixels is moved half a pixel right and down: Qt draws such a
// stroke right of and below its line at ratio 1 (a 1-pixel frame at y 0
// fills row 0), but centred on it once scaled, which would put half of it
// outside the row and leave its rings uneven. So the stroke covers at every
// ratio the area it covers at ratio 1.
void keep_unscaled_place(QPainter& p, qreal width) {
  // Antialiased strokes, and targets whose device pixel ratio is 1, are left where Qt places them.
  if (p.testRenderHint(QPainter::Antialiasing) || p.device()->devicePixelRatio() == 1.0) return;
  // sqrt(|det|) is the world transform's mean scale, so this gives the pen width in logical
  // pixels, with a width of 0 counting as 1. A 1-wide pen under a 3x transform is 3 pixels, which
  // is odd, so it is moved; under 2x it is 2 pixels and is not.
  const qreal pixels = std::max<qreal>(width, 1.0) * std::sqrt(std::abs(p.transform().determinant()));
  const qreal whole = std::round(pixels);
  // Widths within 0.01 of a whole odd number count, so 1.005 is moved and 1.5 or 2 are not.
  if (std::abs(pixels - whole) > 0.01 || std::fmod(whole, 2.0) != 1.0) return;
  // The translation is multiplied after the current transform, so the shift is half a unit of the
  // painter's output whatever the world scale. It changes only this session's painter, and each
  // Canvas starts from the graphics' own transform, so shifts do not add up across calls.
  p.setTransform(p.transform() * QTransform::fromTranslate(0.5, 0.5));
}

// A null graphics or pen gives InvalidParameter. A Canvas that cannot paint passes its status on,
// for example ObjectBusy while a DC is out.
Status stroke(GpGraphics* g, GpPen* pen, const QPainterPath& path) {
  if (g == nullptr || pen == nullptr) return InvalidParameter;
  Canvas canvas(*g);
  if (canvas.status() != Ok) return canvas.status();
  QPainter& p = canvas.painter();
  // The pen is converted against the path's bounding rectangle. Only its width is used here, to
  // decide the half-pixel shift that both branches below then share.
  keep_unscaled_place(p, detail::to_qpen(*pen, path.boundingRect()).widthF());
  // A pen with compound stripes is drawn as the outline compound_outline builds, filled with the
  // pen's own fill brush, rather than as a Qt stroke.
  if (!pen->compound.empty()) {
    QPainterPath unused;
    p.fillPath(detail::compound_outline(*pen, path), detail::to_qbrush(pen->fill, path.boundingRect(), unused));
    return Ok;
  }
  p.setPen(detail::to_qpen(*pen, path.boundingRect()));
  // With no brush, closed subpaths are outlined only.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  return Ok;
}

// The brush conversion can report a limit path. When that path is non-empty the fill is also
// clipped to it, intersected with the graphics' clip already on the painter.
Status fill(GpGraphics* g, GpBrush* brush, const QPainterPath& path) {
  if (g == nullptr || brush == nullptr) return InvalidParameter;
  Canvas canvas(*g);
  if (canvas.status() != Ok) return canvas.status();
  QPainter& p = canvas.painter();
  QPainterPath limit;
  const QBrush qbrush = detail::to_qbrush(*brush, path.boundingRect(), limit);
  if (!limit.isEmpty()) p.setClipPath(limit, Qt::IntersectClip);
  p.fillPath(path, qbrush);
  return Ok;
}

// Starts at points[0] and joins each later point with a straight segment. count must be at least
// 1, which every caller checks first.
QPainterPath polyline(const PointF* points, INT count) {
  QPainterPath path;
  path.moveTo(points[0].X, points[0].Y);
  for (INT i = 1; i < count; ++i) path.lineTo(points[i].X, points[i].Y);
  return path;
}

// closeSubpath adds the edge from the last point back to the first, so a two-point polygon runs
// its one edge out and back.
QPainterPath polygon(const PointF* points, INT count, FillMode mode) {
  QPainterPath path = polyline(points, count);
  path.closeSubpath();
  path.setFillRule(detail::fill_rule(mode));
  return path;
}

// GDI+ angles run clockwise from the x axis; Qt's run counter-clockwise.
QPainterPath arc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  QPainterPath path;
  const QRectF box(x, y, w, h);
  // arcMoveTo starts the path on the ellipse at the start angle, so no line runs to it from the
  // origin. Example: start 90 with sweep 90 begins at the bottom of the box and ends at its left,
  // turning clockwise on screen.
  path.arcMoveTo(box, -start);
  path.arcTo(box, -start, -sweep);
  return path;
}

// Unlike arc, the path starts at the box's centre. arcTo therefore adds the radius out to the
// arc's start, and closeSubpath adds the radius back, giving a wedge.
QPainterPath pie(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  QPainterPath path;
  const QRectF box(x, y, w, h);
  path.moveTo(box.center());
  path.arcTo(box, -start, -sweep);
  path.closeSubpath();
  return path;
}

QPointF at(const PointF& p) { return QPointF(p.X, p.Y); }

// A cardinal spline through points[first .. first + segments] as Bézier
// pieces; tangents use the neighbours (wrapping when closed), scaled by
// tension / 3 as GDI+ does.
QPainterPath cardinal_spline(const PointF* points, INT count, INT first, INT segments, REAL tension, bool closed) {
  // k scales the difference between a point's two neighbours into a tangent. Tension 0.5 gives k =
  // 1/6, and tension 0 gives zero tangents, so every piece is straight.
  const qreal k = tension / 3.0;
  auto point = [&](INT i) {
    // Wrapping keeps negative indices in range: i = -1 with count 4 gives ((-1 % 4) + 4) % 4 = 3,
    // the last point.
    if (closed) return at(points[((i % count) + count) % count]);
    // Open curves repeat the end point where a neighbour is missing, so the first tangent is k *
    // (points[1] - points[0]).
    return at(points[std::clamp(i, 0, count - 1)]);
  };
  auto tangent = [&](INT i) { return k * (point(i + 1) - point(i - 1)); };
  QPainterPath path;
  path.moveTo(point(first));
  for (INT i = first; i < first + segments; ++i)
    path.cubicTo(point(i) + tangent(i), point(i + 1) - tangent(i + 1), point(i + 1));
  if (closed) path.closeSubpath();
  return path;
}

// Draws the source rectangle of the image's active frame into a rectangle of the same size at the
// origin, with placement combined onto the painter's transform. Placement therefore maps source
// pixels to page coordinates.
Status draw_image_with(GpGraphics* g, GpImage* image, const QTransform& placement, const QRectF& source) {
  if (g == nullptr || image == nullptr) return InvalidParameter;
  Canvas canvas(*g);
  if (canvas.status() != Ok) return canvas.status();
  QPainter& p = canvas.painter();
  p.setTransform(placement, true);
  p.drawImage(QRectF(QPointF(0, 0), source.size()), detail::current_frame(*image), source);
  return Ok;
}

// Lines follow each other at the font's line height, each baseline where
// the font's line box puts it. GDI+ breaks lines at line breaks, between
// words, and inside a word only when it does not fit on a line of its own.
std::unique_ptr<QTextLayout> lay_out(const detail::TextLayoutKey& key) {
  const bool wide = key.width > 0;
  const bool tall = key.height > 0;
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  // Without a width, lines break only at the line separators the caller put in. With a width,
  // words wrap, and a word wider than the line is broken inside.
  option.setWrapMode(wide ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  auto laid_out = std::make_unique<QTextLayout>(key.text, key.font);
  laid_out->setTextOption(option);
  // Keeps the shaping done for the layout for drawing, which would otherwise
  // shape the text again.
  laid_out->setCacheEnabled(true);
  laid_out->beginLayout();
  // Lines wholly below the rectangle would be clipped away: they are not laid out.
  for (int n = 0; !tall || n * key.line_height < key.height; ++n) {
    QTextLine next = laid_out->createLine();
    // createLine returns an invalid line once all of the text is placed.
    if (!next.isValid()) break;
    next.setLineWidth(wide ? key.width : kUnbounded);
    // Putting the top at baseline minus ascent puts this line's baseline at n * line_height +
    // baseline.
    next.setPosition(QPointF(0, n * key.line_height + key.baseline - next.ascent()));
  }
  laid_out->endLayout();
  return laid_out;
}

}  // namespace

// Each segment needs the point after it, so offset + segments must be below count. Example: count
// 4, offset 1 and segments 2 draws through points 1, 2 and 3, and uses point 0 only as a neighbour
// for the first tangent.
Status GdipDrawCurve3(GpGraphics* graphics, GpPen* pen, const PointF* points, INT count, INT offset, INT segments,
                      REAL tension) {
  if (points == nullptr || count < 2 || offset < 0 || segments < 1 || offset + segments >= count)
    return InvalidParameter;
  return stroke(graphics, pen, cardinal_spline(points, count, offset, segments, tension, false));
}

// At least two points are needed. count points give count - 1 connected segments in one path,
// stroked once.
Status GdipDrawLines(GpGraphics* graphics, GpPen* pen, const PointF* points, INT count) {
  if (points == nullptr || count < 2) return InvalidParameter;
  return stroke(graphics, pen, polyline(points, count));
}

// Goes through GdipDrawLines so that a single line gets the same checks and stroking.
Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  const PointF points[2] = {{x1, y1}, {x2, y2}};
  return GdipDrawLines(graphics, pen, points, 2);
}

Status GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font, const RectF* layout,
                      const GpStringFormat* format, const GpBrush* brush) {
  (void)format;  // string formats are not supported; the default applies
  // Of the negative lengths, only -1 passes; it is left for to_qstring to handle.
  if (graphics == nullptr || text == nullptr || font == nullptr || layout == nullptr || brush == nullptr || length < -1)
    return InvalidParameter;
  const QString string = detail::to_qstring(text, length);
  // Empty text paints nothing and returns before any painting session begins.
  if (string.isEmpty()) return Ok;
  Canvas canvas(*graphics);
  if (canvas.status() != Ok) return canvas.status();
  QPainter& p = canvas.painter();
  const bool wide = layout->Width > 0;
  const bool tall = layout->Height > 0;
  // A non-positive width or height leaves that side unlimited. The clip is set only when at least
  // one side is given.
  const QRectF box(layout->X, layout->Y, wide ? layout->Width : kUnbounded, tall ? layout->Height : kUnbounded);
  if (wide || tall) p.setClipRect(box, Qt::IntersectClip);
  QPainterPath limit;
  // QTextLayout paints glyphs with the painter's pen, so the brush is turned into a pen. The brush
  // is converted against the layout box, and its limit path, if any, narrows the clip further.
  p.setPen(QPen(detail::to_qbrush(*brush, box, limit), 0));
  if (!limit.isEmpty()) p.setClipPath(limit, Qt::IntersectClip);
  const detail::LineBox line = detail::line_box(*font);
  QString lines = string;
  // CR LF pairs are replaced first so that each pair becomes one line separator, not two. Lone CR
  // and LF are then turned into separators too, which QTextLayout treats as forced line breaks.
  lines.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  for (QChar& c : lines) {
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QChar::LineSeparator;
  }
  // The key holds everything lay_out reads, with 0 for a side that is not given, so equal requests
  // share one cached layout.
  detail::TextLayoutKey key{std::move(lines),          line.font,   wide ? layout->Width : 0,
                            tall ? layout->Height : 0, line.height, line.baseline};
  // On a miss, the layout is built from the key before the key is moved into the cache. The cache
  // returns a reference to the layout it now holds.
  const QTextLayout* laid_out = detail::find_text_layout(key);
  if (laid_out == nullptr) {
    auto made = lay_out(key);
    laid_out = &detail::keep_text_layout(std::move(key), std::move(made));
  }
  // lay_out positioned its lines relative to (0, 0), so drawing at the box's top-left puts them
  // inside the box.
  laid_out->draw(&p, box.topLeft());
  return Ok;
}

Status GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  if (graphics == nullptr || brush == nullptr) return InvalidParameter;
  // The negated test also catches NaN sizes.
  if (!(width > 0) || !(height > 0)) return Ok;  // an empty or inverted rectangle fills nothing
  QPainterPath path;
  path.addRect(QRectF(x, y, width, height));
  return fill(graphics, brush, path);
}

Status GdipGraphicsClear(GpGraphics* graphics, ARGB colour) {
  if (graphics == nullptr) return InvalidParameter;
  Canvas canvas(*graphics);
  if (canvas.status() != Ok) return canvas.status();
  QPainter& p = canvas.painter();
  // The world transform is dropped so that the target's bounds, in logical pixels, cover the whole
  // target.
  p.resetTransform();
  // Source composition replaces pixels, alpha included, so a translucent colour leaves the target
  // translucent instead of blending over what was there.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(canvas.bounds(), detail::to_qcolor(colour));
  return Ok;
}

Status GdipDrawClosedCurve2(GpGraphics* graphics, GpPen* pen, const PointF* points, INT count, REAL tension) {
  // At least three points are needed. segments equals count, so the last piece closes the curve
  // back to points[0].
  if (points == nullptr || count < 3) return InvalidParameter;
  return stroke(graphics, pen, cardinal_spline(points, count, 0, count, tension, true));
}

Status GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start_angle,
                   REAL sweep_angle) {
  // Unlike GdipDrawEllipse, an arc in a box without positive width and height is an error, and so
  // is a NaN size.
  if (!(width > 0) || !(height > 0)) return InvalidParameter;
  return stroke(graphics, pen, arc(x, y, width, height, start_angle, sweep_angle));
}

Status GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4,
                      REAL y4) {
  const PointF points[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  return GdipDrawBeziers(graphics, pen, points, 4);
}

Status GdipDrawBeziers(GpGraphics* graphics, GpPen* pen, const PointF* points, INT count) {
  // The count is a first point plus three per piece: 4, 7, 10 and so on. Example: count 7 takes
  // points 1 to 3, then 4 to 6, as two cubic pieces.
  if (points == nullptr || count < 4 || (count - 1) % 3 != 0) return InvalidParameter;
  QPainterPath path;
  path.moveTo(at(points[0]));
  for (INT i = 1; i + 2 < count; i += 3) path.cubicTo(at(points[i]), at(points[i + 1]), at(points[i + 2]));
  return stroke(graphics, pen, path);
}

Status GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
  const RectF rect{x, y, width, height};
  return GdipDrawRectangles(graphics, pen, &rect, 1);
}

Status GdipDrawRectangles(GpGraphics* graphics, GpPen* pen, const RectF* rects, INT count) {
  if (rects == nullptr || count <= 0) return InvalidParameter;
  QPainterPath path;
  // Rectangles with zero width or height are kept and stroke as lines. All rectangles go into one
  // path, which is stroked once.
  for (INT i = 0; i < count; ++i)
    if (rects[i].Width >= 0 && rects[i].Height >= 0)  // inverted rectangles draw nothing
      path.addRect(QRectF(rects[i].X, rects[i].Y, rects[i].Width, rects[i].Height));
  return stroke(graphics, pen, path);
}

Status GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
  QPainterPath path;
  path.addEllipse(QRectF(x, y, width, height));
  return stroke(graphics, pen, path);
}

Status GdipDrawPie(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start_angle,
                   REAL sweep_angle) {
  if (!(width > 0) || !(height > 0)) return InvalidParameter;
  return stroke(graphics, pen, pie(x, y, width, height, start_angle, sweep_angle));
}

Status GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const PointF* points, INT count) {
  // Two points are enough to stroke. The fill rule passed here has no effect on an outline.
  if (points == nullptr || count < 2) return InvalidParameter;
  return stroke(graphics, pen, polygon(points, count, FillModeAlternate));
}

Status GdipFillRectangles(GpGraphics* graphics, GpBrush* brush, const RectF* rects, INT count) {
  if (rects == nullptr || count <= 0) return InvalidParameter;
  QPainterPath path;
  // Winding fill gives the union of the rectangles. addRect draws every rectangle in the same
  // direction, so under the odd-even rule two overlapping rectangles would leave their overlap
  // empty.
  path.setFillRule(Qt::WindingFill);
  // Unlike GdipDrawRectangles, this drops rectangles with zero width or height, since they would
  // fill nothing.
  for (INT i = 0; i < count; ++i)
    if (rects[i].Width > 0 && rects[i].Height > 0)
      path.addRect(QRectF(rects[i].X, rects[i].Y, rects[i].Width, rects[i].Height));
  return fill(graphics, brush, path);
}

Status GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const PointF* points, INT count, FillMode mode) {
  if (points == nullptr || count < 3 || (mode != FillModeAlternate && mode != FillModeWinding)) return InvalidParameter;
  return fill(graphics, brush, polygon(points, count, mode));
}

Status GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  QPainterPath path;
  path.addEllipse(QRectF(x, y, width, height));
  return fill(graphics, brush, path);
}

Status GdipFillPie(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height, REAL start_angle,
                   REAL sweep_angle) {
  if (!(width > 0) || !(height > 0)) return InvalidParameter;
  return fill(graphics, brush, pie(x, y, width, height, start_angle, sweep_angle));
}

Status GdipFillClosedCurve2(GpGraphics* graphics, GpBrush* brush, const PointF* points, INT count, REAL tension,
                            FillMode mode) {
  if (points == nullptr || count < 3 || (mode != FillModeAlternate && mode != FillModeWinding)) return InvalidParameter;
  // This is the same closed spline as GdipDrawClosedCurve2, filled with the caller's fill rule.
  QPainterPath path = cardinal_spline(points, count, 0, count, tension, true);
  path.setFillRule(detail::fill_rule(mode));
  return fill(graphics, brush, path);
}

Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
  if (path == nullptr) return InvalidParameter;
  return stroke(graphics, pen, path->path);
}

Status GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
  if (path == nullptr) return InvalidParameter;
  return fill(graphics, brush, path->path);
}

Status GdipFillRegion(GpGraphics* graphics, GpBrush* brush, GpRegion* region) {
  if (region == nullptr) return InvalidParameter;
  // An infinite region is filled through detail::infinite_path rather than through its path.
  return fill(graphics, brush, region->infinite ? detail::infinite_path() : region->path);
}

Status GdipDrawImage(GpGraphics* graphics, GpImage* image, REAL x, REAL y) {
  if (graphics == nullptr || image == nullptr) return InvalidParameter;
  const QImage& frame = detail::current_frame(*image);
  // A scaled bitmap's natural size is its logical size.
  const qreal ratio = frame.devicePixelRatio();
  // The scale is the graphics dpi over the image dpi over the frame's device pixel ratio. Example:
  // a 192 dpi image on a 96 dpi graphics draws at 0.5, and a ratio-2 bitmap at 96 dpi also draws
  // at 0.5, which is its logical size.
  const qreal sx = detail::graphics_dpi(*graphics) / image->dpi_x / ratio;
  const qreal sy = detail::graphics_dpi(*graphics) / image->dpi_y / ratio;
  return draw_image_with(graphics, image, QTransform(sx, 0, 0, sy, x, y), QRectF(frame.rect()));
}

Status GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height) {
  if (graphics == nullptr || image == nullptr) return InvalidParameter;
  const QImage& frame = detail::current_frame(*image);
  // Stretches the whole frame to width by height at (x, y).
  const QTransform placement(width / frame.width(), 0, 0, height / frame.height(), x, y);
  return draw_image_with(graphics, image, placement, QRectF(frame.rect()));
}

Status GdipDrawImagePoints(GpGraphics* graphics, GpImage* image, const PointF* points, INT count) {
  if (graphics == nullptr || image == nullptr || points == nullptr || (count != 3 && count != 4))
    return InvalidParameter;
  if (count == 4) return NotImplemented;
  const QImage& frame = detail::current_frame(*image);
  const qreal w = frame.width(), h = frame.height();
  // points[0], points[1] and points[2] receive the frame's top-left, top-right and bottom-left
  // corners. A step of one pixel along x moves (p1 - p0) / w, and a step along y moves (p2 - p0) /
  // h. Example: a 100 x 50 frame with points (10,10), (110,10) and (10,60) gives scale 1 and
  // translation (10, 10).
  const QTransform placement((points[1].X - points[0].X) / w, (points[1].Y - points[0].Y) / w,
                             (points[2].X - points[0].X) / h, (points[2].Y - points[0].Y) / h, points[0].X,
                             points[0].Y);
  return draw_image_with(graphics, image, placement, QRectF(frame.rect()));
}

Status GdipDrawImagePointRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL src_x, REAL src_y,
                              REAL src_width, REAL src_height, Unit src_unit) {
  // The unit must lie between UnitWorld and UnitMillimeter in the enumeration.
  if (graphics == nullptr || image == nullptr || src_unit < UnitWorld || src_unit > UnitMillimeter)
    return InvalidParameter;
  // Source coordinates are converted to frame pixels by pixels_per_unit. The destination gets only
  // a translation, so the source is drawn at one frame pixel per page unit.
  const REAL k = detail::pixels_per_unit(src_unit);
  const QRectF source(src_x * k, src_y * k, src_width * k, src_height * k);
  return draw_image_with(graphics, image, QTransform::fromTranslate(x, y), source);
}

}  // namespace quill::gdiplus
