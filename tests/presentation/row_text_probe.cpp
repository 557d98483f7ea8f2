// row_text_probe: draws two row texts as the download row painter does, each
// into its 12-pixel rectangle and with no height limit, and prints what it
// saw as key=value lines: the family standing in for "宋体", the ink inside
// the rectangle, the ink outside it, and the pixels the height limit cut.
// The row text tests run it as a child under a fontconfig configuration of
// their own (FONTCONFIG_FILE).
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "platform/gdiplus/font.h"
#include "platform/gdiplus/startup.h"
#include "row_text_canvas.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  quill::gdiplus::GdiplusStartupInput input;
  quill::gdiplus::ULONG_PTR token = 0;
  if (quill::gdiplus::GdiplusStartup(&token, &input, nullptr) != quill::gdiplus::Ok) return 1;
  int inside = 0, outside = 0, cut = 0;
  {
    quill::test::RowTextCanvas canvas;
    const QRect rect(52, 6, 280, 12);
    for (const char* text : {"斗破苍穹下", "1024KB, 61S"}) {
      const QImage limited = canvas.draw(quill::gbk(text), rect.x(), rect.y(), rect.width(), rect.height());
      const QImage whole = canvas.draw(quill::gbk(text), rect.x(), rect.y(), rect.width(), 0);
      const auto ink = quill::test::RowTextCanvas::ink(limited, rect);
      inside += ink.inside;
      outside += ink.outside;
      for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) cut += whole.pixel(x, y) != limited.pixel(x, y) ? 1 : 0;
    }
    std::printf("font=%d\n", static_cast<int>(canvas.font_status()));
  }
  std::printf("family=%s\n", QString::fromStdU16String(quill::gdiplus::simsun_stand_in()).toUtf8().constData());
  std::printf("inside=%d\noutside=%d\ncut=%d\n", inside, outside, cut);
  quill::gdiplus::GdiplusShutdown(token);
  return 0;
}
