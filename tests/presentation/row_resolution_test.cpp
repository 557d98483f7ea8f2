// Download rows on screens of several device pixel ratios: the offscreen
// platform is given one screen per ratio (scaled_screens.json) and the real
// main window is moved from screen to screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "download_row_fixture.h"
#include "platform/codepage.h"
#include "presentation/download_item_painter.h"
#include "presentation/gdi_image.h"

namespace quill::test {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBar = 0xFFBECD10;
constexpr QRgb kFrame = 0xFFA4DF9A;

// Diagonals and curves only: at any ratio no two neighbouring columns of
// this ink are alike unless pixels were copied.
const char* const kTitle = "vwxyz<>/\\vwxyz";

class RowResolutionTest : public DownloadRowTest {
 protected:
  // Moves the main window onto the screen of `ratio` and lets it repaint.
  void move_to_screen(qreal ratio) {
    QScreen* target = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
      if (screen->devicePixelRatio() == ratio) target = screen;
    ASSERT_NE(target, nullptr) << "no screen at " << ratio;
    QWidget* top = list_widget_->window();
    top->windowHandle()->setScreen(target);
    top->move(target->geometry().topLeft() + QPoint(50, 50));
    pump();
    ASSERT_EQ(list_widget_->devicePixelRatioF(), ratio);
  }

  // The device rectangle of the logical rectangle (x, y, w, h) of row 0.
  static QRect device(qreal ratio, int x, int y, int w, int h) {
    return QRect(static_cast<int>(std::lround(x * ratio)), static_cast<int>(std::lround(y * ratio)),
                 static_cast<int>(std::lround(w * ratio)), static_cast<int>(std::lround(h * ratio)));
  }
};

// 2 x 2 blocks of the area that hold more than one colour.
int mixed_blocks(const QImage& image, const QRect& area) {
  int mixed = 0;
  for (int y = area.top() & ~1; y + 1 <= area.bottom(); y += 2)
    for (int x = area.left() & ~1; x + 1 <= area.right(); x += 2) {
      const QRgb p = image.pixel(x, y);
      if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p) ++mixed;
    }
  return mixed;
}

// Columns of the area with ink that are exact copies of the column to their left.
int copied_ink_columns(const QImage& image, const QRect& area) {
  int copied = 0;
  for (int x = area.left() + 1; x <= area.right(); ++x) {
    bool ink = false, same = true;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      ink = ink || image.pixel(x, y) != kWhite;
      same = same && image.pixel(x, y) == image.pixel(x - 1, y);
    }
    copied += ink && same ? 1 : 0;
  }
  return copied;
}

int ink(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) != kWhite ? 1 : 0;
  return count;
}

TEST_F(RowResolutionTest, RowsArePaintedAtTheRatioOfTheScreenTheWindowIsOn) {
  add_task(kTitle, gbk("/home/user/Download/"), 50, 1905, 3000);
  for (const qreal ratio : {1.0, 1.5, 2.0, 1.25, 1.75, 3.0, 4.0, 1.0}) {
    SCOPED_TRACE(testing::Message() << "ratio " << ratio);
    move_to_screen(ratio);
    const QImage image = backing();
    ASSERT_EQ(image.devicePixelRatio(), ratio) << "the backing image follows the screen";
    EXPECT_EQ(image.width(), static_cast<int>(std::ceil(list_widget_->viewport()->width() * ratio - 1e-6)));
    // The frame, the bar and the white inside of the frame at their scaled places.
    EXPECT_EQ(image.pixel(device(ratio, 310, 5, 1, 1).topLeft()), kFrame);
    EXPECT_EQ(image.pixel(device(ratio, 340, 12, 1, 1).topLeft()), kBar);
    EXPECT_EQ(image.pixel(device(ratio, 428, 12, 1, 1).topLeft()), kWhite);
    const QRect title = device(ratio, 52, 6, 200, 12);
    EXPECT_GT(ink(image, title), 30 * ratio * ratio);
    EXPECT_EQ(ink(image, device(ratio, 252, 6, 50, 12)), 0) << "nothing right of the title";
    if (ratio == 2.0) {
      EXPECT_GT(mixed_blocks(image, title), 40) << "the title is drawn at device resolution";
    }
    if (ratio == 1.5 || ratio == 2.0) {
      EXPECT_EQ(copied_ink_columns(image, title), 0);
    }
  }
}

// A 1-pixel border is as many device pixels thick as the ratio, inside the
// row on every side, with a ring as thick between it and the fill.
TEST_F(RowResolutionTest, BordersAndRingsScaleWholeInsideTheRow) {
  constexpr QRgb kOddBorder = 0xFFD7F3FF;
  add_task("a", "b");
  add_task("c", "d");
  for (const int ratio : {1, 2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "ratio " << ratio);
    move_to_screen(ratio);
    const QImage image = backing();
    const int top = 40 * ratio, bottom = 80 * ratio, right = item_rect(1).right * ratio;
    const int x = 200 * ratio, y = 60 * ratio;
    for (int i = 0; i < ratio; ++i) {
      EXPECT_EQ(image.pixel(x, top + i), kOddBorder) << "top " << i;
      EXPECT_EQ(image.pixel(x, top + ratio + i), kWhite) << "top ring " << i;
      EXPECT_EQ(image.pixel(x, bottom - 1 - i), kOddBorder) << "bottom " << i;
      EXPECT_EQ(image.pixel(x, bottom - 1 - ratio - i), kWhite) << "bottom ring " << i;
      EXPECT_EQ(image.pixel(i, y), kOddBorder) << "left " << i;
      EXPECT_EQ(image.pixel(ratio + i, y), kWhite) << "left ring " << i;
      EXPECT_EQ(image.pixel(right - 1 - i, y), kOddBorder) << "right " << i;
      EXPECT_EQ(image.pixel(right - 1 - ratio - i, y), kWhite) << "right ring " << i;
    }
    EXPECT_NE(image.pixel(x, top + 2 * ratio), kWhite) << "the fill starts after the ring";
  }
}

TEST_F(RowResolutionTest, ProgressReportsPaintAtTheScreensRatio) {
  add_task(kTitle, "f", 10);
  move_to_screen(2.0);
  update_download_task(0, "", "", 100, 1905, 3000);
  const QImage image = backing();
  // percent 100: the bar ends at logical x 429, device 858.
  EXPECT_EQ(image.pixel(857, 30), kBar);
  EXPECT_EQ(image.pixel(858, 30), kWhite);
  EXPECT_GT(mixed_blocks(image, QRect(620, 44, 340, 24)), 10) << "the size text at device resolution";
}

// The drawing layer is started by the window the fixture makes.
TEST_F(RowResolutionTest, ScaledRowBitmapHoldsTheScaledPixelsOrFallsBackToOne) {
  struct Case {
    float ratio;
    gdiplus::UINT width, height;
  } cases[] = {{1.0f, 479, 40},   {1.5f, 719, 60}, {2.0f, 958, 80}, {1.25f, 599, 50}, {1.1f, 527, 44},
               {4.0f, 1916, 160}, {1e6f, 479, 40}, {0.0f, 479, 40}, {NAN, 479, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
    presentation::GdiImage bitmap;
    EXPECT_EQ(bitmap.create_bitmap(479, 40, 0, gdiplus::PixelFormat32bppRGB, nullptr, c.ratio), gdiplus::Ok);
    gdiplus::UINT width = 0, height = 0;
    bitmap.get_image_width(width);
    bitmap.get_image_height(height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

}  // namespace
}  // namespace quill::test
