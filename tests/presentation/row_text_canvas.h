#pragma once
// A row bitmap on which texts are drawn as the download row painter draws
// them: "宋体" at 12 pixels, anti-aliased and grid-fitted, through
// draw_text_in_rect. Needs the drawing layer started.

#include <QImage>
#include <string>

#include "platform/codepage.h"
#include "presentation/download_item_painter.h"
#include "presentation/gdi_brush.h"
#include "presentation/gdi_font.h"
#include "presentation/gdi_graphics.h"
#include "presentation/gdi_image.h"

namespace quill::test {

class RowTextCanvas {
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 40;

  RowTextCanvas() {
    bitmap_.create_bitmap(kWidth, kHeight, 0, 0x00022009, nullptr);
    graphics_.from_image(bitmap_);
    graphics_.set_text_rendering_hint(gdiplus::TextRenderingHintAntiAliasGridFit);
    white_.create_solid(0xFFFFFFFF);
    black_.create_solid(0xFF000000);
    font_status_ = font_.create(gbk("宋体"), 12, gdiplus::FontStyleRegular, gdiplus::UnitPixel);
  }

  gdiplus::Status font_status() const { return font_status_; }
  presentation::GdiFont& font() { return font_; }
  presentation::GdiGraphics& graphics() { return graphics_; }

  // Clears the bitmap, draws `text` (system text) in the rectangle and
  // returns the bitmap's pixels.
  QImage draw(const std::string& text, int x, int y, int width, int height) {
    graphics_.fill_rectangle(white_, 0, 0, kWidth, kHeight);
    presentation::draw_text_in_rect(graphics_, text, x, y, width, height, font_, black_);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int row = 0; row < kHeight; ++row) {
      for (int column = 0; column < kWidth; ++column) {
        gdiplus::ARGB colour = 0;
        bitmap_.bitmap_get_pixel(column, row, colour);
        image.setPixel(column, row, colour | 0xFF000000u);
      }
    }
    return image;
  }

  // Pixels other than white inside and outside the rectangle.
  struct Ink {
    int inside = 0;
    int outside = 0;
  };
  static Ink ink(const QImage& image, const QRect& rect) {
    Ink counted;
    for (int row = 0; row < image.height(); ++row) {
      for (int column = 0; column < image.width(); ++column) {
        if ((image.pixel(column, row) & 0xFFFFFF) == 0xFFFFFF) continue;
        (rect.contains(column, row) ? counted.inside : counted.outside)++;
      }
    }
    return counted;
  }

 private:
  presentation::GdiImage bitmap_;
  presentation::GdiGraphics graphics_;
  presentation::GdiBrush white_;
  presentation::GdiBrush black_;
  presentation::GdiFont font_;
  gdiplus::Status font_status_ = gdiplus::GenericError;
};

}  // namespace quill::test
