/*
 * A list box whose rows are drawn by its parent window through owner-draw messages and whose input
 * goes through its own window handle before the list acts on it. Each paint erases a device
 * context's image, sends WM_DRAWITEM to the parent window for every visible row, then copies that
 * image onto the viewport. Mouse and key events are sent as messages to the handle; when
 * default_procedure receives the matching message, the list's own handling of the event runs.
 * keep_geometry keeps a locked copy of the row count, item height, scroll and width, so
 * LB_GETITEMRECT can be answered from another thread.
 */
#include "app/owner_drawn_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QThread>
#include <QToolTip>
#include <QWheelEvent>

#include "platform/device_context.h"
#include "platform/thread_handover.h"
#include "platform/window_messages.h"

namespace quill::app {
namespace {

// Every row has the list's item height.
class RowHeightDelegate final : public QStyledItemDelegate {
 public:
  // The delegate holds a pointer to the height, so LB_SETITEMHEIGHT reaches it without replacing
  // the delegate.
  RowHeightDelegate(QObject* parent, const int* height) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), *height_};
  }

 private:
  const int* height_;
};

// Only the left and right buttons give a flag; any other button adds nothing.
win::WPARAM button_flags(Qt::MouseButtons buttons) {
  win::WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= win::MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= win::MK_RBUTTON;
  return flags;
}

// The virtual-key code of a Qt key: letters and digits are the same; the
// keys a list box acts on are mapped; others keep their low 16 bits.
win::WPARAM virtual_key(int key) {
  // Qt's special keys lie above 0x01000000, so in the default case only their low 16 bits remain.
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Delete:
      return 0x2E;
    default:
      return static_cast<win::WPARAM>(key & 0xFFFF);
  }
}

// The coordinates are cut to whole pixels, x in the low word and y in the high word.
win::LPARAM position(const QPointF& point) {
  return win::MAKELPARAM(static_cast<int>(point.x()), static_cast<int>(point.y()));
}

}  // namespace

OwnerDrawnListBox::OwnerDrawnListBox(QWidget* parent, win::HWND parent_window, win::UINT control_id)
    : QListWidget(parent),
      parent_window_(parent_window),
      control_id_(control_id),
      handle_(win::create_window(this, parent_window)) {
  setItemDelegate(new RowHeightDelegate(this, &item_height_));
  setUniformItemSizes(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows span the client width; a list box scrolls only vertically.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  viewport()->setMouseTracking(true);
  // These five connections refresh the geometry copy on scrolling, range changes, row changes and
  // resets; the call after them fills it before any message can ask for it.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { keep_geometry(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keep_geometry(); });
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { keep_geometry(); });
  connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { keep_geometry(); });
  connect(model(), &QAbstractItemModel::modelReset, this, [this] { keep_geometry(); });
  keep_geometry();
}

OwnerDrawnListBox::~OwnerDrawnListBox() {
  // The model and the scroll bar outlive this part of the widget and signal
  // while they are torn down.
  disconnect(model(), nullptr, this, nullptr);
  disconnect(verticalScrollBar(), nullptr, this, nullptr);
  win::destroy_window(handle_);
}

// A bar that is set to show counts even before the widget is shown; for example, contents 479 wide
// with a 16-pixel bar give 463.
QSize OwnerDrawnListBox::client_size() const {
  QSize size = contentsRect().size();
  if (verticalScrollBar()->isVisibleTo(this)) size.rwidth() -= verticalScrollBar()->sizeHint().width();
  if (horizontalScrollBar()->isVisibleTo(this)) size.rheight() -= horizontalScrollBar()->sizeHint().height();
  return size;
}

// Rows are placed by pixel scroll; for example, row 3 at height 16 scrolled by 20 gives top 28 and
// bottom 44. The rectangle can lie partly or wholly outside the view.
win::RECT OwnerDrawnListBox::item_rect(int row) const {
  win::RECT rect;
  rect.left = 0;
  rect.top = row * item_height_ - verticalScrollBar()->value();
  rect.right = client_size().width();
  rect.bottom = rect.top + item_height_;
  return rect;
}

// The values are read on the widget's thread outside the lock, then stored together, so a reader
// on another thread never sees a mix of old and new fields.
void OwnerDrawnListBox::keep_geometry() {
  Geometry now{count(), item_height_, verticalScrollBar()->value(), client_size().width()};
  std::lock_guard lock(geometry_mutex_);
  geometry_ = now;
}

void OwnerDrawnListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  keep_geometry();
}

win::LRESULT OwnerDrawnListBox::default_procedure(win::HWND, win::UINT message, win::WPARAM wparam,
                                                  win::LPARAM lparam) {
  switch (message) {
    // The fill happens under the context's lock, and changed() is called only after the lock is
    // released.
    case win::WM_ERASEBKGND: {
      auto* dc = reinterpret_cast<win::HDC>(wparam);
      if (dc == nullptr) return 0;
      {
        std::lock_guard lock(dc->lock());
        dc->image().fill(palette().color(QPalette::Base));
      }
      dc->changed();
      return 1;
    }
    case win::LB_SETITEMHEIGHT:
      // Heights outside 1 to 255 are refused with LB_ERR and leave the height unchanged.
      if (lparam <= 0 || lparam > 255) return win::LB_ERR;
      item_height_ = static_cast<int>(lparam);
      keep_geometry();
      // The delegate's size hint changed; lay the rows out again.
      scheduleDelayedItemsLayout();
      viewport()->update();
      return 0;
    case win::LB_GETITEMRECT: {
      auto* rect = reinterpret_cast<win::RECT*>(lparam);
      if (rect == nullptr) return win::LB_ERR;
      // The widget's own thread reads the live widget. Other threads read the locked copy, and
      // take the row count from row_count_source_ when one is set.
      if (QThread::currentThread() == thread()) {
        if (wparam >= static_cast<win::WPARAM>(count())) return win::LB_ERR;
        *rect = item_rect(static_cast<int>(wparam));
        return 1;
      }
      Geometry g;
      {
        std::lock_guard lock(geometry_mutex_);
        g = geometry_;
      }
      const int rows = row_count_source_ ? row_count_source_() : g.rows;
      if (wparam >= static_cast<win::WPARAM>(rows)) return win::LB_ERR;
      // For example, row 2 at height 16 with scroll 0 gives the rectangle from 32 to 48.
      const int top = static_cast<int>(wparam) * g.item_height - g.scroll;
      *rect = win::RECT{0, top, g.width, top + g.item_height};
      return 1;
    }
    default:
      break;
  }
  // Input passed on unchanged: the list's own handling of the routed event.
  if (routed_event_ != nullptr && message == routed_message_) {
    QEvent* event = routed_event_;
    routed_event_ = nullptr;
    if (event->type() == QEvent::KeyPress) {
      QListWidget::keyPressEvent(static_cast<QKeyEvent*>(event));
    } else {
      QListWidget::viewportEvent(event);
    }
  }
  return 0;
}

// The outer event and message are saved and restored, so routing nested inside a send leaves the
// outer routing intact. It always returns true, so Qt takes the event as handled.
bool OwnerDrawnListBox::route_input(win::UINT message, win::WPARAM wparam, win::LPARAM lparam, QEvent* event) {
  QEvent* outer_event = routed_event_;
  const win::UINT outer_message = routed_message_;
  routed_event_ = event;
  routed_message_ = message;
  win::SendMessageA(handle_, message, wparam, lparam);
  routed_event_ = outer_event;
  routed_message_ = outer_message;
  return true;
}

bool OwnerDrawnListBox::event(QEvent* event) {
  // On another screen the rows are painted again at its device pixel ratio.
  if (event->type() == QEvent::ScreenChangeInternal) viewport()->update();
  return QListWidget::event(event);
}

bool OwnerDrawnListBox::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      return route_input(win::WM_MOUSEMOVE, button_flags(mouse->buttons()), position(mouse->position()), event);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool right = mouse->button() == Qt::RightButton;
      // A double click with any button is sent as a left double click.
      win::UINT message =
          event->type() == QEvent::MouseButtonPress     ? (right ? win::WM_RBUTTONDOWN : win::WM_LBUTTONDOWN)
          : event->type() == QEvent::MouseButtonRelease ? (right ? win::WM_RBUTTONUP : win::WM_LBUTTONUP)
                                                        : win::WM_LBUTTONDBLCLK;
      return route_input(message, button_flags(mouse->buttons()), position(mouse->position()), event);
    }
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // The vertical wheel angle goes in the high word as a 16-bit two's-complement value, so -120
      // is sent as 0xFF88.
      const auto delta = static_cast<std::uint16_t>(wheel->angleDelta().y());
      return route_input(win::WM_MOUSEWHEEL, (static_cast<win::WPARAM>(delta) << 16) | button_flags(wheel->buttons()),
                         position(wheel->position()), event);
    }
    case QEvent::ToolTip:
      show_row_tool_tip(*static_cast<QHelpEvent*>(event));
      return true;
    case QEvent::Leave: {
      const bool handled = QListWidget::viewportEvent(event);
      // WM_MOUSELEAVE is sent only when take_leave_request reports a pending request for this
      // handle.
      if (win::take_leave_request(handle_)) win::SendMessageA(handle_, win::WM_MOUSELEAVE, 0, 0);
      return handled;
    }
    default:
      return QListWidget::viewportEvent(event);
  }
}

void OwnerDrawnListBox::show_row_tool_tip(const QHelpEvent& help) {
  // Rows as the painter lays them out: item height, scrolled by pixels.
  const int y = help.pos().y() + verticalScrollBar()->value();
  // For example, pointer y 10 with scroll 40 and height 16 gives 50 / 16, which is row 3.
  const int row = item_height_ > 0 && y >= 0 ? y / item_height_ : -1;
  // An empty text, whether from a row outside the list or a missing source, hides any shown tip.
  const std::string text = row >= 0 && row < count() && tool_tip_source_ ? tool_tip_source_(row) : std::string();
  if (text.empty()) {
    QToolTip::hideText();
    return;
  }
  // Plain text: a URL or a system error may hold '<' or '&'.
  const win::RECT rect = item_rect(row);
  // The row's rectangle is passed as the tip's area, so the tip closes once the pointer leaves
  // that row.
  QToolTip::showText(help.globalPos(), Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpaceNormal),
                     viewport(), QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void OwnerDrawnListBox::keyPressEvent(QKeyEvent* event) {
  // Key messages carry no repeat count or scan code; lparam is always 0.
  route_input(win::WM_KEYDOWN, virtual_key(event->key()), 0, event);
}

void OwnerDrawnListBox::paintEvent(QPaintEvent*) {
  keep_geometry();
  // Rows are drawn at the screen's resolution: a window moved to a screen of
  // another ratio gets a new backing image here and every row repainted.
  win::resize_backing_image(handle_, viewport()->size(), viewport()->devicePixelRatioF());
  win::HDC dc = win::GetDC(handle_);
  if (dc == nullptr) return;
  // Drawing done inside this cycle needs no further repaint.
  painting_ = true;
  win::SendMessageA(handle_, win::WM_ERASEBKGND, reinterpret_cast<win::WPARAM>(dc), 0);
  const int rows = count();
  // Drawing starts at the row under the top edge; for example, scroll 40 and height 16 give row 2,
  // whose top of -8 shows in part. The loop stops at the first row that starts below the viewport.
  const int first = item_height_ > 0 ? std::max(0, verticalScrollBar()->value() / item_height_) : 0;
  for (int row = first; row < rows; ++row) {
    win::DRAWITEMSTRUCT item{};
    item.CtlType = win::ODT_LISTBOX;
    item.CtlID = control_id_;
    item.itemID = static_cast<win::UINT>(row);
    item.itemAction = win::ODA_DRAWENTIRE;
    // A row is marked selected only when it is both the current row and selected.
    item.itemState = currentRow() == row && selectionModel()->isRowSelected(row, rootIndex()) ? win::ODS_SELECTED : 0;
    item.hwndItem = handle_;
    item.hDC = dc;
    item.rcItem = item_rect(row);
    if (item.rcItem.top >= viewport()->height()) break;
    item.rcItem.right = viewport()->width();
    win::SendMessageA(parent_window_, win::WM_DRAWITEM, control_id_, reinterpret_cast<win::LPARAM>(&item));
  }
  painting_ = false;
  QPainter painter(viewport());
  // The lock is held while the image is copied, so a draw from another thread cannot change it
  // midway.
  std::lock_guard lock(dc->lock());
  painter.drawImage(0, 0, dc->image());
}

// It may be called from any thread. The exchange merges any number of changes into one queued
// viewport update, and the flag is cleared when that update runs on the widget's thread.
void OwnerDrawnListBox::backing_changed() {
  if (QThread::currentThread() == thread() && painting_) return;
  if (update_queued_.exchange(true)) return;
  // The call runs only while this widget lives (it is the call's context).
  QMetaObject::invokeMethod(this, platform::handed_over([this] {
                              update_queued_ = false;
                              viewport()->update();
                            }),
                            Qt::QueuedConnection);
}

}  // namespace quill::app
