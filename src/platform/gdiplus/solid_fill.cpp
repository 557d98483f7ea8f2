/*
 * Solid colour brushes: creation wraps the colour in a SolidFill record, the setter and getter
 * reach it through kind_of, and to_qbrush turns it into a plain Qt colour brush.
 */
#include "platform/gdiplus/brush.h"
#include "platform/gdiplus/brush_private.h"
#include "platform/gdiplus/gdiplus_private.h"

namespace quill::gdiplus {

namespace detail {

// The area is not used, and a solid fill leaves the clip as passed.
QBrush to_qbrush(const SolidFill& brush, const QRectF&, QPainterPath&) { return QBrush(to_qcolor(brush.colour)); }

}  // namespace detail

Status GdipCreateSolidFill(ARGB colour, GpSolidFill** brush) { return detail::make_brush(SolidFill{colour}, brush); }

Status GdipSetSolidFillColor(GpSolidFill* brush, ARGB colour) {
  SolidFill* b = kind_of<SolidFill>(brush);
  if (b == nullptr) return InvalidParameter;
  b->colour = colour;
  return Ok;
}

Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* colour) {
  SolidFill* b = kind_of<SolidFill>(brush);
  if (b == nullptr || colour == nullptr) return InvalidParameter;
  *colour = b->colour;
  return Ok;
}

}  // namespace quill::gdiplus
