/*
 * Paints the owner-drawn rows of the download list box and provides the main window procedure that
 * starts each paint. paint_download_item checks the row against the list box count and its
 * LB_GETITEMRECT rectangle and copies its DownloadTask under task_list_lock. It then composes the
 * background, stripe, selection, icon, texts and progress area in an off-screen bitmap at the
 * list's pixel ratio before one draw onto the window. main_window_procedure keeps WM_DRAWITEM and
 * passes every other message to the routine stored by set_main_window_forward.
 */
#include "presentation/download_item_painter.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "downloads/task_list.h"
#include "platform/codepage.h"
#include "platform/toolkit.h"
#include "platform/window_messages.h"
#include "presentation/gdi_image.h"
#include "presentation/row_icon.h"
#include "presentation/row_state_text.h"
#include "presentation/wide_text.h"

namespace quill::presentation {

using gdiplus::PointF;

namespace {

constexpr std::string_view kDownloadList = "列表框";
constexpr gdiplus::PixelFormat kRowPixelFormat = gdiplus::PixelFormat32bppRGB;
// 1024 bytes of UTF-16 text including the terminator.
constexpr std::size_t kTextUnits = 512;

// Atomic because it is set and read from possibly different threads.
std::atomic<win::WNDPROC> main_window_forward{nullptr};

}  // namespace

void set_main_window_forward(win::WNDPROC forward) { main_window_forward = forward; }

// 100 gives 117, 50 gives 57, 0 gives -3.
double progress_bar_length(std::int32_t percent) { return percent * 12.0 / 10.0 - 3.0; }

std::string size_and_time_text(std::int32_t size_kb, std::int32_t time_ms) {
  // std::to_chars writes as the C locale does, whatever locale the toolkit
  // has set: "1.86MB" under a decimal-comma locale too.
  char buffer[64];
  auto write = [&buffer](auto value, auto... format) {
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, format...).ptr);
  };
  std::string text;
  // Exactly 1024 still shows as "1024KB".
  if (size_kb <= 1024) {
    text = write(size_kb) + "KB, ";
  } else {
    // Rounds to hundredths with halves up: 1163 KB is 1.13574, times 100 plus 0.5 is 114.07,
    // floored to 114, so 1.14.
    const double megabytes = std::floor(size_kb / 1024.0 * 100.0 + 0.5) / 100.0;
    // Thirteen significant digits print 1.14 as "1.14" instead of exposing its binary error.
    text = write(megabytes, std::chars_format::general, 13) + "MB, ";  // as "%.13g"
  }
  // floor, not truncation: -500 ms gives "-1S", and 3999 ms gives "3S".
  return text + write(static_cast<long long>(std::floor(time_ms / 1000.0))) + "S";
}

void draw_text_in_rect(GdiGraphics& graphics, const std::string& text, int x, int y, int width, int height,
                       const GdiFont& font, const GdiBrush& brush) {
  const gdiplus::RectF layout{static_cast<float>(x), static_cast<float>(y),
                              width > 0 ? static_cast<float>(width) : -1.0f,
                              height > 0 ? static_cast<float>(height) : -1.0f};
  // The fixed buffer holds 511 units and the terminator; longer text is cut,
  // never split inside a surrogate pair.
  char16_t buffer[kTextUnits] = {};
  const std::u16string wide = to_wide(text);
  std::size_t length = std::min(wide.size(), kTextUnits - 1);
  // With 600 units, length becomes 511; if unit 510 is a high surrogate, length drops to 510 so
  // the pair stays whole.
  if (length < wide.size() && length > 0 && wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF) --length;
  std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(length), buffer);
  gdiplus::GdipDrawString(graphics.handle(), buffer, static_cast<gdiplus::INT>(length), font.handle(), &layout, nullptr,
                          brush.handle());
}

void paint_progress_area(const DownloadTask& task, GdiPen& pen, GdiBrush& background, GdiGraphics& graphics,
                         GdiBrush& text_brush, const GdiFont& font) {
  // A failed row keeps its bar where the transfer stopped, in red.
  const bool failed = task.status.state == TaskState::failed;
  pen.create(failed ? kFailedFrameColour : 0xFFA4DF9A, 1);
  // The frame spans x 310 to 430; the bar starts at 312, so 100 percent (117) ends at 429 inside
  // it.
  graphics.draw_rectangle(pen, 310, 5, 120, 13);
  background.create_solid(failed ? kFailedBarColour : 0xFFBECD10);
  graphics.fill_rectangle(background, 312, 7, static_cast<float>(progress_bar_length(task.percent)), 10);
  text_brush.set_solid_color(failed ? kFailedTextColour : 0xFF808080);
  draw_text_in_rect(graphics, row_state_text(task), 310, 22, 170, 12, font, text_brush);
}

void paint_download_item(win::HWND list_box, std::int32_t row, bool selected) {
  // Rows outside the list box's own count are rejected before any message is sent.
  if (row < 0 || row >= toolkit::list_box_count(kDownloadList)) return;
  win::RECT item_rect;
  if (win::SendMessageA(list_box, win::LB_GETITEMRECT, static_cast<win::WPARAM>(row),
                        reinterpret_cast<win::LPARAM>(&item_rect)) == win::LB_ERR)
    return;
  // A row scrolled out of the client area would draw nothing that shows.
  const int client_height = toolkit::client_height(kDownloadList);
  // An unknown height (-1) or zero skips the visibility test rather than skipping the row.
  if (client_height > 0 && (item_rect.bottom <= 0 || item_rect.top >= client_height)) return;
  const int w = item_rect.right - item_rect.left;
  const int h = item_rect.bottom - item_rect.top;
  DownloadTask task;
  {
    std::lock_guard hold(task_list_lock);
    // The list box count and the task list can disagree, so the index is checked again under the
    // lock.
    if (static_cast<std::size_t>(row) >= download_tasks.size()) return;
    // Copied so that drawing runs with the lock released.
    task = download_tasks[static_cast<std::size_t>(row)];
  }

  GdiImage row_bitmap;
  GdiGraphics bitmap_graphics;
  GdiGraphics window_graphics;
  GdiPen pen;
  GdiBrush background;
  GdiBrush text_brush;
  GdiFont font;
  GdiImage icon;

  // At the list's device pixel ratio, so that the row is as sharp as the screen.
  const auto ratio = static_cast<gdiplus::REAL>(win::window_pixel_ratio(list_box));
  // The bitmap has the item's size in client pixels, at the list's ratio.
  row_bitmap.create_bitmap(w, h, 0, kRowPixelFormat, nullptr, ratio);
  bitmap_graphics.from_image(row_bitmap);
  bitmap_graphics.set_text_rendering_hint(gdiplus::TextRenderingHintAntiAliasGridFit);
  background.create_solid(0xFFFFFFFF);
  bitmap_graphics.fill_rectangle(background, 0, 0, static_cast<float>(w), static_cast<float>(h));
  // Odd rows get a frame and a pale gradient; row 0 stays plain white.
  if (row % 2 == 1) {
    pen.create(0xFFD7F3FF, 1);
    bitmap_graphics.draw_rectangle(pen, 0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1));
    background.create_linear_gradient(PointF{0, 0}, PointF{0, static_cast<float>(h - 2)}, 0xFFF2FBFF, 0xFFEAF9FF);
    bitmap_graphics.fill_rectangle(background, 2, 2, static_cast<float>(w - 4), static_cast<float>(h - 4));
  }
  // Drawn after the stripe, so the selection covers it.
  if (selected) {
    pen.create(0xFFFFEBAE, 1);
    bitmap_graphics.draw_rectangle(pen, 0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1));
    background.create_linear_gradient(PointF{0, 0}, PointF{0, static_cast<float>(h)}, 0xFFFEF8DD, 0xFFFFEDB7);
    bitmap_graphics.fill_rectangle(background, 2, 2, static_cast<float>(w - 4), static_cast<float>(h - 4));
  }
  icon.load_from_bytes(row_icon());
  bitmap_graphics.draw_image(icon, 10, 4);
  font.create(gbk("宋体"), 12, gdiplus::FontStyleRegular, gdiplus::UnitPixel);
  text_brush.create_solid(0xFF000000);
  // Title and folder each get one 12-pixel line starting at x 52, to the right of the icon.
  draw_text_in_rect(bitmap_graphics, task.title, 52, 6, w - 200, 12, font, text_brush);
  text_brush.set_solid_color(0xFF808080);
  draw_text_in_rect(bitmap_graphics, task.folder, 52, 22, w - 200, 12, font, text_brush);
  paint_progress_area(task, pen, background, bitmap_graphics, text_brush, font);
  // The finished bitmap is copied to the list box in a single draw.
  window_graphics.from_window(list_box);
  window_graphics.draw_image(row_bitmap, static_cast<float>(item_rect.left), static_cast<float>(item_rect.top));
}

win::LRESULT main_window_procedure(win::HWND window, win::UINT message, win::WPARAM wparam, win::LPARAM lparam) {
  if (message == win::WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lparam);
    // Items of another control type are not painted, but the message is still answered with 1.
    if (item != nullptr && item->CtlType == win::ODT_LISTBOX)
      paint_download_item(item->hwndItem, static_cast<std::int32_t>(item->itemID),
                          (item->itemState & win::ODS_SELECTED) != 0);
    return 1;
  }
  const win::WNDPROC forward = main_window_forward.load();
  // Without a forwarding routine, every other message yields 0.
  return forward != nullptr ? forward(window, message, wparam, lparam) : 0;
}

}  // namespace quill::presentation
