// The download row painter through the real main window and download list.
#include "presentation/download_item_painter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/window_procedures.h"
#include "download_row_fixture.h"
#include "platform/codepage.h"
#include "presentation/row_icon.h"
#include "presentation/row_state_text.h"

namespace quill::test {
namespace {

using presentation::paint_download_item;

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBar = 0xFFBECD10;
constexpr QRgb kFrame = 0xFFA4DF9A;

// Alpha is ignored, and each colour channel may differ by up to `tolerance`, so gradients that
// round differently still match.
bool near(QRgb actual, QRgb expected, int tolerance) {
  return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
         std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
         std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// Pixels in the rectangle that differ from `background`.
int marked(const QImage& image, int left, int top, int right, int bottom, QRgb background) {
  // Only `right` is clamped to the image width; `top` and `bottom` must already lie inside the
  // image.
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right && x < image.width(); ++x)
      if (image.pixel(x, y) != background) ++count;
  return count;
}

// Sizes up to 1024 KB stay in KB. Above that they are shown in MB rounded to two places with
// trailing zeros dropped: 1152 / 1024 = 1.125 gives "1.13", and 2147483647 KB gives 2097152MB.
// Milliseconds are cut down to whole seconds: 999 gives 0S, and negative inputs pass through
// unchanged.
TEST(SizeAndTimeText, RoundsSizesAndTruncatesSeconds) {
  struct Case {
    int size_kb, time_ms;
    const char* text;
  } cases[] = {
      {512, 3500, "512KB, 3S"},
      {1024, 0, "1024KB, 0S"},
      {1025, 0, "1MB, 0S"},
      {1152, 0, "1.13MB, 0S"},
      {1536, 0, "1.5MB, 0S"},
      {0, 999, "0KB, 0S"},
      {0, 1000, "0KB, 1S"},
      {0, 61500, "0KB, 61S"},
      {1048576, 0, "1024MB, 0S"},
      {-5, -1, "-5KB, -1S"},
      {2147483647, 2147483647, "2097152MB, 2147483S"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(presentation::size_and_time_text(c.size_kb, c.time_ms), c.text) << c.size_kb << " " << c.time_ms;
}

TEST_F(DownloadRowTest, PlainOddAndSelectedRowsHaveTheirBordersRingsAndGradients) {
  add_task("a", "b");
  add_task("c", "d");
  struct Case {
    int row;
    bool selected;
    QRgb border, top, bottom;
  } cases[] = {
      {0, false, kWhite, kWhite, kWhite},
      {1, false, 0xFFD7F3FF, 0xFFF2FBFF, 0xFFEAF9FF},
      {0, true, 0xFFFFEBAE, 0xFFFEF8DD, 0xFFFFEDB7},
      {1, true, 0xFFFFEBAE, 0xFFFEF8DD, 0xFFFFEDB7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << (c.selected ? " selected" : ""));
    paint_download_item(list_, c.row, c.selected);
    const QImage image = backing();
    const win::RECT r = item_rect(c.row);
    // RECT bottom is exclusive, so `bottom` is the row's last pixel row.
    const int w = r.right - r.left, top = r.top, bottom = r.bottom - 1;
    ASSERT_GE(w, 560);
    for (const QPoint p : {QPoint(0, top), QPoint(w - 1, top), QPoint(0, bottom), QPoint(w - 1, bottom),
                           QPoint(w / 2, top), QPoint(w / 2, bottom)})
      EXPECT_EQ(image.pixel(p), c.border) << p.x() << "," << p.y();
    // A one-pixel white ring sits just inside the border, at inset 1.
    for (const QPoint p : {QPoint(1, top + 1), QPoint(w - 2, top + 1), QPoint(1, bottom - 1), QPoint(w - 2, bottom - 1),
                           QPoint(w - 20, top + 1), QPoint(w - 20, bottom - 1)})
      EXPECT_EQ(image.pixel(p), kWhite) << "ring " << p.x() << "," << p.y();
    // The gradient is sampled at inset 2 near the right edge, where no text or icon lies, with a
    // small tolerance for rounding.
    EXPECT_TRUE(near(image.pixel(w - 20, top + 2), c.top, 2)) << std::hex << image.pixel(w - 20, top + 2);
    EXPECT_TRUE(near(image.pixel(w - 20, bottom - 2), c.bottom, 3)) << std::hex << image.pixel(w - 20, bottom - 2);
  }
}

TEST_F(DownloadRowTest, ProgressBarLengthFollowsPercentUnlimited) {
  struct Case {
    int percent, filled;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {50, 57}, {100, 117}, {130, 153}, {-20, 0}};
  add_task("t", "f");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "percent " << c.percent);
    update_download_task(0, "", "", c.percent, 0, 0);
    const QImage image = backing();
    int bar = 0;
    // Row 12 runs through the bar's middle, and x 300 to 520 spans more than any case's bar.
    for (int x = 300; x < 520; ++x) bar += image.pixel(x, 12) == kBar ? 1 : 0;
    EXPECT_EQ(bar, c.filled);
    if (c.filled > 0) {
      // The bar starts at x 312 and spans rows 7 to 16, so its top-left and bottom-right pixels
      // are both bar colour.
      EXPECT_EQ(image.pixel(312, 7), kBar);
      EXPECT_EQ(image.pixel(312 + c.filled - 1, 16), kBar);
    }
    EXPECT_NE(image.pixel(311, 12), kBar);
    // The frame runs from (310,5) to (430,18). At 130 percent the bar ends at 312 + 153 - 1 = 464,
    // past the frame's right edge.
    EXPECT_EQ(image.pixel(310, 5), kFrame);
    EXPECT_EQ(image.pixel(430, 18), kFrame);
    EXPECT_EQ(image.pixel(311, 6), kWhite) << "the frame's inside keeps a free pixel";
  }
  EXPECT_DOUBLE_EQ(presentation::progress_bar_length(1), -1.8);
}

TEST_F(DownloadRowTest, IconIsDrawnAtTenFourWithItsOwnPixels) {
  add_task("t", "f");
  paint_download_item(list_, 0, false);
  const QImage image = backing();
  int opaque = 0;
  for (int y = 0; y < presentation::kRowIconSize; ++y)
    for (int x = 0; x < presentation::kRowIconSize; ++x) {
      const unsigned icon = presentation::row_icon_pixel(x, y);
      // Opaque icon pixels must be copied exactly, and any pixel with alpha below 0xFF is expected
      // to leave the white background.
      const QRgb expected = (icon >> 24) == 0xFF ? icon : kWhite;
      opaque += (icon >> 24) == 0xFF ? 1 : 0;
      ASSERT_EQ(image.pixel(10 + x, 4 + y), expected) << x << "," << y;
    }
  // Requiring over 200 opaque pixels stops an icon that is almost all transparent from passing the
  // loop trivially.
  EXPECT_GT(opaque, 200);
  EXPECT_EQ(presentation::row_icon().size(), presentation::kRowIconBytes);
}

TEST_F(DownloadRowTest, TextsAppearInTheirRectanglesOnly) {
  add_task(gbk("测试书名 The Title"), gbk("/home/user/Download/"), 40, 1536, 61500);
  paint_download_item(list_, 0, false);
  const QImage image = backing();
  const int w = item_rect(0).right;
  // The title lies in x 52 to w - 148, y 6 to 18, and the folder in the same columns at y 22 to
  // 34. The size and time sit at x 310 to 480 on the folder's line.
  EXPECT_GT(marked(image, 52, 6, w - 148, 18, kWhite), 30) << "title";
  EXPECT_GT(marked(image, 52, 22, w - 148, 34, kWhite), 30) << "folder";
  EXPECT_GT(marked(image, 310, 22, 480, 34, kWhite), 20) << "size and time";
  EXPECT_EQ(marked(image, 52, 18, 300, 22, kWhite), 0) << "between the two text lines";
  EXPECT_EQ(marked(image, 481, 0, w, 40, kWhite), 0) << "right of the texts";
  // The title needs at least one pixel with grey level below 80; the folder line must have none.
  bool dark_title = false;
  for (int x = 52; x < 200; ++x)
    for (int y = 6; y < 18; ++y) dark_title = dark_title || qGray(image.pixel(x, y)) < 80;
  EXPECT_TRUE(dark_title);
  bool dark_folder = false;
  for (int x = 52; x < 200; ++x)
    for (int y = 22; y < 34; ++y) dark_folder = dark_folder || qGray(image.pixel(x, y)) < 80;
  EXPECT_FALSE(dark_folder) << "the folder line is grey";
}

TEST_F(DownloadRowTest, NarrowListGivesTheUpperTextsNoWidthLimit) {
  // At 200 pixels, w - 148 would leave the texts almost no room, yet both upper lines must still
  // draw out to the row's right edge.
  resize_list(200, 400);
  add_task("Title text that is long", "folder");
  paint_download_item(list_, 0, false);
  const QImage image = backing();
  const int w = item_rect(0).right;
  ASSERT_LE(w, 200);
  EXPECT_GT(marked(image, 52, 6, w, 18, kWhite), 30);
  EXPECT_GT(marked(image, 52, 22, w, 34, kWhite), 10);
}

TEST_F(DownloadRowTest, OverlongTextsAreCutNeverOverrun) {
  std::string title(3000, 'W');
  std::string folder;
  for (int i = 0; i < 700; ++i) folder += gbk("书");
  // Only the start of the title region is checked, so drawing 3000 characters and 700 double-byte
  // ones must still paint there.
  add_task(title, folder, 10, 10, 10);
  paint_download_item(list_, 0, false);
  EXPECT_GT(marked(backing(), 52, 6, 400, 18, kWhite), 30);
}

TEST_F(DownloadRowTest, RowsWithoutATaskOrOutsideTheListDrawNothing) {
  add_task("t", "f");
  fill_backing(0xFF123456);
  // A negative row, rows past the single task and a huge row must all leave the marker fill
  // untouched.
  for (int row : {-1, 1, 5, 1 << 30}) paint_download_item(list_, row, false);
  toolkit::list_box_add("列表框", "");  // a row whose task does not exist
  paint_download_item(list_, 1, false);
  const QImage image = backing();
  EXPECT_EQ(marked(image, 0, 0, image.width(), image.height(), 0xFF123456), 0);
}

TEST_F(DownloadRowTest, DrawItemForAnEmptyListDrawsNothingAndAnswersOne) {
  fill_backing(0xFF123456);
  win::DRAWITEMSTRUCT item{};
  item.CtlType = win::ODT_LISTBOX;
  // 0xFFFFFFFF is the item id for an empty list, which the main window answers with 1 without
  // painting.
  item.itemID = 0xFFFFFFFF;
  item.hwndItem = list_;
  const win::HWND main = toolkit::control_handle(toolkit::kMainWindow);
  EXPECT_EQ(win::SendMessageA(main, win::WM_DRAWITEM, 0, reinterpret_cast<win::LPARAM>(&item)), 1);
  add_task("t", "f");
  fill_backing(0xFF123456);
  item.CtlType = 1;  // not a list box: answered, not painted
  item.itemID = 0;
  EXPECT_EQ(win::SendMessageA(main, win::WM_DRAWITEM, 0, reinterpret_cast<win::LPARAM>(&item)), 1);
  const QImage image = backing();
  EXPECT_EQ(marked(image, 0, 0, image.width(), image.height(), 0xFF123456), 0);
  item.CtlType = win::ODT_LISTBOX;
  item.itemState = win::ODS_SELECTED;
  EXPECT_EQ(win::SendMessageA(main, win::WM_DRAWITEM, 0, reinterpret_cast<win::LPARAM>(&item)), 1);
  // A selected row 0 gets the selected border colour from the border table at its top-left pixel.
  EXPECT_EQ(backing().pixel(0, 0), 0xFFFFEBAEu);
}

win::UINT forwarded_message = 0;
// The 77 lets the test tell a forwarded answer apart from one the main window gives itself.
win::LRESULT record_forward(win::HWND, win::UINT message, win::WPARAM, win::LPARAM) {
  forwarded_message = message;
  return 77;
}

TEST_F(DownloadRowTest, OtherMessagesGoToThePreviousProcedure) {
  presentation::set_main_window_forward(&record_forward);
  // 0x0400 is WM_USER, a message the download painter does not handle itself, so it goes to the
  // set forward.
  const win::LRESULT result = presentation::main_window_procedure(nullptr, 0x0400, 1, 2);
  app::connect_presentation();
  EXPECT_EQ(result, 77);
  EXPECT_EQ(forwarded_message, 0x0400u);
}

// Pixels of the row at `top` (40 high) whose colour is reddish: red well
// above green and blue.
int reddish(const QImage& image, int top) {
  // A pixel counts only when red exceeds both green and blue by more than 60, so grey text and the
  // yellow and blue looks never count.
  int count = 0;
  for (int y = top; y < top + 40; ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      count += qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60 ? 1 : 0;
    }
  return count;
}

// Only y 0 to 39, the first row, is scanned.
int pixels_of(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
  return count;
}

TEST_F(DownloadRowTest, EachStateShowsItsLineAndOnlyAFailedRowIsRed) {
  struct Case {
    TaskState state;
    FailureReason reason;
    int percent, size_kb, time_ms;
    const char* line;
  } cases[] = {
      {TaskState::waiting, FailureReason::none, 0, 0, 0, "等待中"},
      {TaskState::downloading, FailureReason::none, 50, 1434, 3200, "1.4MB, 3S"},
      {TaskState::retrying, FailureReason::connection_cut, 50, 512, 3500, "512KB, 3S 重试 2/5 (4S)"},
      {TaskState::failed, FailureReason::not_found, 0, 0, 0, "失败：找不到文件"},
      {TaskState::failed, FailureReason::disk_full, 25, 200, 900, "失败：磁盘已满"},
      {TaskState::complete, FailureReason::none, 100, 2048, 61500, "2MB, 61S"},
  };
  add_task("t", "f");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TaskStatus status;
    status.state = c.state;
    status.reason = c.reason;
    status.attempt = 2;
    status.attempts = 5;
    status.retry_in_ms = 3100;
    update_download_task(0, "", "", c.percent, c.size_kb, c.time_ms);
    // Task ids are one-based: id 1 is row 0.
    on_download_state(1, status);
    DownloadTask task;
    {
      // The task is copied under task_list_lock so the text is built from a consistent snapshot.
      std::lock_guard hold(task_list_lock);
      task = download_tasks[0];
    }
    EXPECT_EQ(presentation::row_state_text(task), gbk(c.line));
    const QImage image = backing();
    const bool failed = c.state == TaskState::failed;
    const QRgb frame = failed ? presentation::kFailedFrameColour : kFrame;
    const QRgb bar = failed ? presentation::kFailedBarColour : kBar;
    EXPECT_EQ(image.pixel(310, 5), frame);
    EXPECT_EQ(image.pixel(430, 18), frame);
    // At 5 percent the bar is 1.2 * 5 - 3 = 3 pixels, so the end-point check below lands on the
    // bar itself.
    if (c.percent >= 5) {
      EXPECT_EQ(image.pixel(312, 12), bar);
      EXPECT_EQ(image.pixel(312 + presentation::progress_bar_length(c.percent) - 1, 16), bar);
    }
    // The other look's colours appear nowhere.
    EXPECT_EQ(pixels_of(image, failed ? kFrame : presentation::kFailedFrameColour), 0);
    EXPECT_EQ(pixels_of(image, failed ? kBar : presentation::kFailedBarColour), 0);
    if (failed) {
      EXPECT_GT(marked(image, 310, 22, 480, 34, kWhite), 20);
      int red_text = 0;
      for (int y = 22; y < 34; ++y)
        for (int x = 310; x < 480; ++x) red_text += qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)) + 60 ? 1 : 0;
      EXPECT_GT(red_text, 20) << "the failed line is red";
    } else {
      EXPECT_EQ(reddish(image, 0), 0);
      EXPECT_GT(marked(image, 310, 22, 480, 34, kWhite), 20);
    }
    EXPECT_EQ(marked(image, 481, 0, image.width(), 40, kWhite), 0) << "right of the line";
    // Nothing from the state line may spill right of x 480 or below y 34.
    EXPECT_EQ(marked(image, 310, 34, 481, 40, kWhite), 0) << "below the line";
  }
}

TEST_F(DownloadRowTest, AnOverlongStateLineIsCutInsideItsRectangle) {
  // Every number is INT_MAX, so the retry line is as long as it can get and must be cut to its
  // rectangle.
  add_task("t", "f", 50, 2147483647, 2147483647);
  TaskStatus status;
  status.state = TaskState::retrying;
  status.attempt = 2147483647;
  status.attempts = 2147483647;
  status.retry_in_ms = 2147483647;
  on_download_state(1, status);
  const QImage image = backing();
  EXPECT_GT(marked(image, 310, 22, 480, 34, kWhite), 100);
  EXPECT_EQ(marked(image, 481, 0, image.width(), 40, kWhite), 0) << "right of the line";
  EXPECT_EQ(marked(image, 310, 34, 481, 40, kWhite), 0) << "below the line";
}

TEST_F(DownloadRowTest, AStateChangePaintsOnlyItsOwnRowAndNothingWhenOutOfView) {
  constexpr int kRows = 30;  // 12 of them fit in the 400-pixel list
  for (int i = 0; i < kRows; ++i) add_task("t" + std::to_string(i), "f");
  pump();
  TaskStatus failed;
  failed.state = TaskState::failed;
  failed.reason = FailureReason::refused;
  const QRgb marker = 0xFF123456;
  struct Case {
    const char* name;
    int scroll_rows;  // rows scrolled off the top
    int row;
    int painted_top;  // where the row shows, or -1
  } cases[] = {
      {"a visible row", 0, 3, 120},
      {"a row below the view", 0, 25, -1},
      {"a row scrolled off the top", 5, 2, -1},
      {"a visible row after scrolling", 5, 7, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows are 40 pixels high, so scrolling 5 rows puts row 7 at (7 - 5) * 40 = 80 and row 2 above
    // the view; unscrolled, row 3 sits at 120.
    list_widget_->verticalScrollBar()->setValue(c.scroll_rows * 40);
    pump();
    fill_backing(marker);
    // on_download_state takes the one-based id, so row + 1.
    on_download_state(c.row + 1, failed);
    const QImage image = backing();
    if (c.painted_top < 0) {
      EXPECT_EQ(marked(image, 0, 0, image.width(), image.height(), marker), 0);
    } else {
      EXPECT_EQ(marked(image, 0, 0, image.width(), c.painted_top, marker), 0) << "above the row";
      EXPECT_EQ(marked(image, 0, c.painted_top + 40, image.width(), image.height(), marker), 0) << "below the row";
      EXPECT_EQ(image.pixel(310, c.painted_top + 5), presentation::kFailedFrameColour);
    }
  }
}

TEST_F(DownloadRowTest, HoveringAFailedRowShowsTheWholeReasonInATooltip) {
  for (int i = 0; i < 3; ++i) add_task("t" + std::to_string(i), "f", 30, 100, 1000);
  TaskStatus failed;
  failed.state = TaskState::failed;
  failed.reason = FailureReason::not_found;
  // The `<` and `&` in the detail must show escaped in the tooltip, so the detail text is not read
  // as markup.
  failed.detail = "HTTP 404 Not Found\nhttp://127.0.0.1:18080/file/1000082_1.rar?a<b&c\n1 of 1 tries";
  on_download_state(2, failed);
  QWidget* viewport = list_widget_->viewport();
  auto hover = [&](int y) {
    const QPoint at(100, y);
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &help);
    pump();
  };
  // y 60 is in row 1, the second task, the one set to failed.
  hover(40 + 20);  // row 1
  ASSERT_TRUE(QToolTip::isVisible());
  const QString tip = QToolTip::text();
  for (const char* part :
       {"失败：找不到文件", "HTTP 404 Not Found", "/file/1000082_1.rar?a&lt;b&amp;c", "1 of 1 tries"})
    EXPECT_TRUE(tip.contains(QString::fromUtf8(part))) << part << " in " << tip.toStdString();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog";
  // A running row, and the empty area below the rows, have none.
  for (int y : {20, 3 * 40 + 20}) {
    hover(y);
    // Waits up to 400 x 5 ms = 2 s for the earlier tooltip to hide.
    for (int i = 0; i < 400 && QToolTip::isVisible(); ++i) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(QToolTip::isVisible()) << "y " << y;
    // Hovering the failed row again must bring the tooltip back after it was hidden.
    hover(40 + 20);
    EXPECT_TRUE(QToolTip::isVisible());
  }
}

TEST_F(DownloadRowTest, ProgressReportsFromAnotherThreadRepaintTheRow) {
  add_task("t", "f");
  std::atomic<bool> done{false};
  // The report comes from another thread with 100 percent, so the repaint must reach the list
  // through this thread's message pump.
  std::thread reporter([&] {
    on_download_progress(1, 2048 * 1024, 100, 5000);
    done = true;
  });
  // The painter's messages to the list are answered on this thread.
  for (int i = 0; i < 1000 && !done; ++i) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reporter.join();
  // 100 percent is 117 pixels, so the bar's last pixel is at x 312 + 116.
  EXPECT_EQ(backing().pixel(312 + 116, 12), kBar);
}

}  // namespace
}  // namespace quill::test
