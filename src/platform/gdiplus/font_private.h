#pragma once

#include <QFont>
#include <QString>

#include "platform/gdiplus/types.h"

namespace quill::gdiplus {

struct GpFontFamily {
  QString name;           // the installed family
  bool stand_in = false;  // it stands in for "宋体" and keeps that family's line box
};

struct GpFont {
  QString family;
  REAL size = 12.0f;
  INT style = FontStyleRegular;
  Unit unit = UnitPoint;
  bool stand_in = false;
};

namespace detail {

// How one line of a font is laid out: the Qt font that draws it, the line's
// height and where its baseline lies below the line's top, in pixels.
struct LineBox {
  QFont font;
  qreal height = 0;
  qreal baseline = 0;
};

QFont to_qfont(const GpFont& font);
LineBox line_box(const GpFont& font);

}  // namespace detail

}  // namespace quill::gdiplus
