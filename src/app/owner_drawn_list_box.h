#pragma once
// A list box whose rows the program paints, on the window-message layer.
//
// Each repaint erases the background through the list's own window procedure
// (WM_ERASEBKGND with the list's device context) and asks the parent window's
// procedure to draw every visible row (WM_DRAWITEM with a DRAWITEMSTRUCT of
// type ODT_LISTBOX); the result is the list's backing image, which is what the
// widget shows. Mouse, wheel and key input reaches the widget as window
// messages (WM_MOUSEMOVE, WM_LBUTTONDOWN, ..., WM_KEYDOWN) through the current
// procedure; a message passed on to the default procedure gets the list's own
// behaviour (selection, scrolling). WM_MOUSELEAVE follows a TrackMouseEvent
// request when the mouse leaves. LB_SETITEMHEIGHT and LB_GETITEMRECT are
// answered by the default procedure.
//
// Threads: the widget and its procedures belong to the UI thread; messages
// from other threads are carried there by SendMessageA, except LB_GETITEMRECT,
// which is answered on the sender's thread from a copy of the list's geometry
// (row count, row height, scroll position, client width) that the UI thread
// keeps current, so that painting a row from a progress thread costs no round
// trip through the UI thread. The backing image may be drawn on from any
// thread (GetDC); it shows on the next repaint.

#include <QHelpEvent>
#include <QListWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/window_host.h"

namespace quill::app {

class OwnerDrawnListBox final : public QListWidget, public win::WindowHost {
 public:
  OwnerDrawnListBox(QWidget* parent, win::HWND parent_window, win::UINT control_id);
  ~OwnerDrawnListBox() override;
  OwnerDrawnListBox(const OwnerDrawnListBox&) = delete;
  OwnerDrawnListBox& operator=(const OwnerDrawnListBox&) = delete;

  win::HWND handle() const { return handle_; }
  // Where LB_GETITEMRECT from another thread reads the row count: the
  // toolkit's own count, which holds rows whose widget update is still on
  // its way (a writer's later message finds its rows). Set once, before the
  // list is used from other threads; without it, the widget's count.
  void set_row_count_source(std::function<int()> source) { row_count_source_ = std::move(source); }
  // The tooltip of a row, UTF-8 ("" for none), shown while the mouse rests
  // on the row; called on the UI thread. Set once, before the list is shown.
  void set_tool_tip_source(std::function<std::string(int row)> source) { tool_tip_source_ = std::move(source); }
  int item_height() const { return item_height_; }
  // The client area: the rows' area inside the frame, without a shown
  // scroll bar. Right also before the list was first shown.
  QSize client_size() const;

  win::LRESULT default_procedure(win::HWND window, win::UINT message, win::WPARAM wparam, win::LPARAM lparam) override;
  QObject* message_target() override { return this; }
  void backing_changed() override;
  bool answers_on_any_thread(win::UINT message) const override { return message == win::LB_GETITEMRECT; }

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Shows the tooltip of the row under the mouse, or hides any.
  void show_row_tool_tip(const QHelpEvent& help);
  // Sends `message` for a Qt input event; the default procedure lets the list
  // handle `event` as usual. True when the event was consumed either way.
  bool route_input(win::UINT message, win::WPARAM wparam, win::LPARAM lparam, QEvent* event);
  win::RECT item_rect(int row) const;
  // UI thread: copies what item_rect reads for other threads.
  void keep_geometry();

  struct Geometry {
    int rows = 0;
    int item_height = 16;
    int scroll = 0;
    int width = 0;
  };
  std::function<int()> row_count_source_;
  std::function<std::string(int)> tool_tip_source_;
  mutable std::mutex geometry_mutex_;
  Geometry geometry_;

  win::HWND parent_window_;
  win::UINT control_id_;
  win::HWND handle_;
  int item_height_ = 16;
  // The input event being routed as a message, and its message (UI thread).
  QEvent* routed_event_ = nullptr;
  win::UINT routed_message_ = 0;
  bool painting_ = false;
  std::atomic<bool> update_queued_{false};
};

}  // namespace quill::app
