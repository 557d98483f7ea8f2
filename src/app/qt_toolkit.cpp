/*
 * Keeps a mirror of every registered Qt control (text, visibility, ticks, list rows, client size)
 * under mutex_, so that any thread can read or write a control's state without touching the
 * widget. A write changes the mirror at once and enqueues an op that later copies the change to
 * the widget on the UI thread. flush applies the queue at once on the UI thread; from other
 * threads it posts a drain that is paced to at most one batch per 100 ms. What the user does flows
 * back into the mirror through signal connections, and applying_ keeps the toolkit's own widget
 * changes from echoing back. List rows carry ids, so queued ops and selections still find their
 * rows after insertions move them.
 */
#include "app/qt_toolkit.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "app/list_view_model.h"
#include "app/owner_drawn_list_box.h"
#include "platform/codepage.h"
#include "platform/thread_handover.h"
#include "platform/window_messages.h"

namespace quill::app {
namespace {

// Item data role that holds each list box row's id; selected_id uses 0 for "no row".
constexpr int kRowIdRole = Qt::UserRole + 1;  // a list box row's id

// The mirror stores GBK bytes and Qt holds UTF-16, so every crossing between them goes through
// these two conversions.
QString to_qt(const std::string& gbk) { return QString::fromStdU16String(platform::gbk_to_utf16(gbk)); }
std::string from_qt(const QString& text) { return platform::utf16_to_gbk(text.toStdU16String()); }

// Only check boxes and radio buttons carry a tick; get_property reports -1 for the others.
bool has_tick(ControlKind kind) { return kind == ControlKind::check_box || kind == ControlKind::radio_button; }

// An item without the role yields 0 from toULongLong, which reads as "no row".
std::uint64_t row_id(const QListWidgetItem* item) { return item->data(kRowIdRole).toULongLong(); }

// A check box caption too wide for its box goes on two lines at its first
// run of spaces, as a multi-line check box shows it. The text is unchanged.
QString displayed_caption(QAbstractButton* box, const QString& caption) {
  // The room the box takes before the caption starts: indicator width plus the gap to the label.
  const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                        box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
  const int space = caption.indexOf(QLatin1Char(' '));
  // A caption with no space, or one that fits, is returned as it is.
  if (space < 0 || box->fontMetrics().horizontalAdvance(caption) + indicator <= box->width()) return caption;
  int end = space;
  while (end < caption.size() && caption[end] == QLatin1Char(' ')) ++end;
  // Example: "Keep  partial files" gives space 4 and end 6, so the result is "Keep\npartial
  // files"; only the first run of spaces breaks, so the second line may still be wider than the
  // box.
  return caption.left(space) + QLatin1Char('\n') + caption.mid(end);
}

// Writes from other threads are applied at most ten times a second: as often
// as a reader can follow a list that fills, while each application costs a
// layout and a repaint of everything it touched.
constexpr int kApplyIntervalMs = 100;

// Null unless the widget is a QTreeView whose model is a ListViewModel, so such a list view gets
// no columns and no tick callback.
ListViewModel* list_model(QWidget* widget) {
  auto* view = qobject_cast<QTreeView*>(widget);
  return view ? dynamic_cast<ListViewModel*>(view->model()) : nullptr;
}

// A list box reports its area without frame and shown scroll bar; every other kind reports the
// whole widget size.
QSize client_size(ControlKind kind, QWidget* widget) {
  if (kind == ControlKind::list_box) return static_cast<OwnerDrawnListBox*>(widget)->client_size();
  return widget->size();
}

}  // namespace

// ui_thread_ is what on_ui_thread compares against, so the toolkit must be built on the UI thread.
// drain is also handed to win::set_before_sent_message, so queued updates can be applied before a
// message is sent.
QtToolkit::QtToolkit() : ui_thread_(std::this_thread::get_id()) {
  paced_drain_.setSingleShot(true);
  connect(&paced_drain_, &QTimer::timeout, this, [this] { drain(); });
  win::set_before_sent_message([this] { drain(); });
}

// Replaces the hook with an empty function, so it no longer calls into this object once it is
// gone.
QtToolkit::~QtToolkit() { win::set_before_sent_message({}); }

// Callers must hold mutex_, because last_found_ is shared. The cached pointer targets a map node,
// and remove_controls resets it when the nodes are freed.
QtToolkit::Control* QtToolkit::find(std::string_view name) {
  // A writer addresses one control many times in a row (a page of rows and
  // their cells); its node stays where it is while the map holds it.
  if (last_found_ != nullptr && last_found_->first == name) return &last_found_->second;
  auto it = controls_.find(name);
  if (it == controls_.end()) return nullptr;
  last_found_ = &*it;
  return &it->second;
}

// A control of another kind counts as missing, so kind-specific calls return their "not found"
// value for it.
QtToolkit::Control* QtToolkit::find(std::string_view name, ControlKind kind) {
  Control* control = find(name);
  return control && control->kind == kind ? control : nullptr;
}

// Tries the hinted position first, then scans all rows; -1 when no row has the id. Example: hint 3
// and rows[3].id == id returns 3 without a scan.
int QtToolkit::row_index(const Control& control, std::uint64_t id, size_t hint) {
  if (hint < control.rows.size() && control.rows[hint].id == id) return static_cast<int>(hint);
  for (size_t i = 0; i < control.rows.size(); ++i) {
    if (control.rows[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The selection is kept as an id, so rows inserted above it move its index; selected_at caches the
// last index found so the next lookup usually hits the hint.
int QtToolkit::selected_row(Control& control) {
  if (control.selected_id == 0) return -1;
  const int row = row_index(control, control.selected_id, control.selected_at);
  if (row >= 0) control.selected_at = static_cast<size_t>(row);
  return row;
}

// Runs on the UI thread, since it reads the widget. It seeds the mirror from the widget's current
// state, and a name registered again replaces its mirror entry.
void QtToolkit::add_control(std::string_view name, ControlKind kind, QWidget* widget, win::HWND handle,
                            std::string_view group) {
  Control control;
  control.kind = kind;
  control.widget = widget;
  control.handle = handle;
  control.group = group;
  // A window counts as visible even before it is first shown.
  control.visible = kind == ControlKind::window ? true : !widget->isHidden();
  control.disabled = !widget->isEnabled();
  switch (kind) {
    case ControlKind::window:
      control.text = from_qt(widget->windowTitle());
      break;
    case ControlKind::edit_box:
      control.text = from_qt(static_cast<QLineEdit*>(widget)->text());
      break;
    case ControlKind::label:
      control.text = from_qt(static_cast<QLabel*>(widget)->text());
      break;
    case ControlKind::group_box:
      control.text = from_qt(static_cast<QGroupBox*>(widget)->title());
      break;
    case ControlKind::check_box:
    case ControlKind::radio_button:
    case ControlKind::button: {
      auto* button = static_cast<QAbstractButton*>(widget);
      control.text = from_qt(button->text());
      control.ticked = button->isChecked() ? 1 : 0;
      // Rewrapped after the mirror copied the text, so the mirror keeps the caption without the
      // inserted line break.
      if (kind == ControlKind::check_box) button->setText(displayed_caption(button, button->text()));
      break;
    }
    case ControlKind::list_view:
      // The column count fixes the size of every row's cell vector that list_view_insert_row
      // creates.
      if (ListViewModel* model = list_model(widget)) control.columns = model->columnCount();
      break;
    case ControlKind::tab_control:
    case ControlKind::list_box:
      break;
  }
  const QSize size = client_size(kind, widget);
  control.width = size.width();
  control.height = size.height();
  const std::string key(name);
  {
    // Only controls_ is shared with other threads; size_sources_, list_views_ and list_items_ are
    // touched on the UI thread alone.
    std::lock_guard lock(mutex_);
    controls_[key] = std::move(control);
  }
  size_sources_[widget] = key;
  // The filter passes Resize events to update_client_size and consumes nothing.
  widget->installEventFilter(this);
  if (kind == ControlKind::list_view) list_views_[key] = qobject_cast<QTreeView*>(widget);
  if (kind == ControlKind::list_box) {
    // A scroll bar coming or going changes the client area too.
    QWidget* viewport = static_cast<QListWidget*>(widget)->viewport();
    size_sources_[viewport] = key;
    viewport->installEventFilter(this);
  }
  watch_user_changes(key, kind, widget);
}

void QtToolkit::remove_controls() {
  // Undoes add_control's filters and signal connections before the entries go, so no later event
  // or signal addresses a removed name.
  for (auto& [source, name] : size_sources_) source->removeEventFilter(this);
  size_sources_.clear();
  list_items_.clear();
  list_views_.clear();
  std::lock_guard lock(mutex_);
  for (auto& [name, control] : controls_) {
    if (control.widget) control.widget->disconnect(this);
  }
  controls_.clear();
  last_found_ = nullptr;
  // Queued updates are dropped unapplied; they would only address controls no longer in the map.
  // last_insert_ pointed into controls_ as well.
  ops_.clear();
  last_insert_ = {};
}

ListViewModel* QtToolkit::shown_model(const std::string& name) const {
  auto it = list_views_.find(name);
  // The QPointer is null once the tree view is destroyed, so ops queued for it then do nothing.
  return it == list_views_.end() || it->second.isNull() ? nullptr : list_model(it->second.data());
}

QWidget* QtToolkit::widget(std::string_view name) {
  // Takes mutex_ itself, and std::mutex is not recursive, so callers must not hold it; the list
  // box insertion op calls this from drain, where the lock is free.
  std::lock_guard lock(mutex_);
  Control* control = find(name);
  return control ? control->widget.data() : nullptr;
}

// What the user does reaches the mirror; updates the toolkit applies itself
// (applying_) are already there.
void QtToolkit::watch_user_changes(const std::string& name, ControlKind kind, QWidget* widget) {
  switch (kind) {
    case ControlKind::check_box:
    case ControlKind::radio_button:
      // toggled also fires for setChecked in apply_ticked; skipping it while applying_ keeps a
      // newer value another thread has written since from being overwritten by the echo.
      connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::toggled, this, [this, name](bool checked) {
        if (applying_) return;
        std::lock_guard lock(mutex_);
        if (Control* control = find(name)) control->ticked = checked ? 1 : 0;
      });
      break;
    case ControlKind::edit_box:
      // textEdited fires for typing, not for setText. The text is converted before locking to keep
      // the lock short.
      connect(static_cast<QLineEdit*>(widget), &QLineEdit::textEdited, this, [this, name](const QString& text) {
        if (applying_) return;
        std::string gbk = from_qt(text);
        std::lock_guard lock(mutex_);
        if (Control* control = find(name)) control->text = std::move(gbk);
      });
      break;
    case ControlKind::list_view:
      if (ListViewModel* model = list_model(widget)) {
        // The row is found by id, not by the model's position, because the mirror may have gained
        // rows above it that the model has not yet shown.
        model->on_user_tick = [this, name](std::uint64_t id, bool ticked) {
          std::lock_guard lock(mutex_);
          Control* control = find(name);
          if (control == nullptr) return;
          if (int row = row_index(*control, id); row >= 0)
            control->rows[static_cast<size_t>(row)].tick = ticked ? 1 : 0;
        };
      }
      break;
    case ControlKind::list_box: {
      auto* list = static_cast<QListWidget*>(widget);
      // currentRowChanged also fires from insertItem and setCurrentItem during a drain, hence the
      // applying_ check; row -1 stores id 0, "no selection".
      connect(list, &QListWidget::currentRowChanged, this, [this, name, list](int row) {
        if (applying_) return;
        QListWidgetItem* item = row >= 0 ? list->item(row) : nullptr;
        const std::uint64_t id = item ? row_id(item) : 0;
        std::lock_guard lock(mutex_);
        if (Control* control = find(name)) control->selected_id = id;
      });
      break;
    }
    default:
      break;
  }
}

bool QtToolkit::eventFilter(QObject* watched, QEvent* event) {
  // Resize alone matters: a list box's viewport resizes when a scroll bar appears or goes, which
  // changes the client area.
  if (event->type() == QEvent::Resize) update_client_size(watched);
  return false;
}

// Keeps width and height in the mirror current, so client_width and client_height answer on any
// thread without asking the widget.
void QtToolkit::update_client_size(QObject* source) {
  auto it = size_sources_.find(source);
  if (it == size_sources_.end()) return;
  std::lock_guard lock(mutex_);
  if (Control* control = find(it->second); control && control->widget) {
    const QSize size = client_size(control->kind, control->widget);
    control->width = size.width();
    control->height = size.height();
  }
}

void QtToolkit::flush() {
  // On the UI thread, the change shows at once. Elsewhere, drain_queued_ lets only the first
  // writer since the last drain post a call; drain clears the flag again.
  if (on_ui_thread()) {
    drain();
  } else if (!drain_queued_.exchange(true)) {
    QMetaObject::invokeMethod(this, platform::handed_over([this] { drain_paced(); }), Qt::QueuedConnection);
  }
}

// If the timer already runs, it will drain; otherwise drain now when 100 ms have passed since the
// last batch, or else wait out the rest. Example: a batch 30 ms ago starts the timer for 70 ms.
void QtToolkit::drain_paced() {
  if (paced_drain_.isActive()) return;
  // Nothing applied yet counts as a full interval passed, so the first write shows at once.
  const qint64 since = last_applied_.isValid() ? last_applied_.elapsed() : kApplyIntervalMs;
  if (since >= kApplyIntervalMs) {
    drain();
  } else {
    paced_drain_.start(static_cast<int>(kApplyIntervalMs - since));
  }
}

void QtToolkit::drain() {
  // Also stops a drain nested inside an op, for example through the before-send hook; the outer
  // loop picks up whatever is queued meanwhile.
  if (draining_) return;  // an update wrote again; the running loop applies it
  draining_ = true;
  // This run covers whatever a posted call or the timer would have applied, so both are reset.
  drain_queued_ = false;
  paced_drain_.stop();
  // Takes every queued update at once, so a writer and the UI thread meet on
  // the lock once per batch rather than once per update.
  for (;;) {
    decltype(ops_) batch;
    {
      std::lock_guard lock(mutex_);
      // Loops until the queue is empty, because ops run outside the lock and writers may enqueue
      // while they run.
      if (ops_.empty()) break;
      batch.swap(ops_);
      // The batch now holds the pending insertion op, so later insertions must not join it and
      // later cell writes must queue their own updates.
      last_insert_ = {};
    }
    // Pacing is measured from the start of the latest batch.
    last_applied_.start();
    // Signal handlers see applying_ and ignore the widget changes the ops make.
    applying_ = true;
    for (Op& op : batch) op();
    applying_ = false;
  }
  draining_ = false;
}

void QtToolkit::apply_text(const std::string& name) {
  QWidget* widget = nullptr;
  ControlKind kind;
  QString text;
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name);
    if (control == nullptr || !control->widget) return;
    widget = control->widget;
    kind = control->kind;
    text = to_qt(control->text);
  }
  switch (kind) {
    case ControlKind::window:
      widget->setWindowTitle(text);
      break;
    case ControlKind::edit_box:
      static_cast<QLineEdit*>(widget)->setText(text);
      break;
    case ControlKind::label:
      static_cast<QLabel*>(widget)->setText(text);
      break;
    case ControlKind::group_box:
      static_cast<QGroupBox*>(widget)->setTitle(text);
      break;
    case ControlKind::check_box:
      static_cast<QAbstractButton*>(widget)->setText(displayed_caption(static_cast<QAbstractButton*>(widget), text));
      break;
    case ControlKind::radio_button:
    case ControlKind::button:
      static_cast<QAbstractButton*>(widget)->setText(text);
      break;
    // List views, list boxes and tab controls have no single text to show.
    default:
      break;
  }
}

void QtToolkit::apply_flags(const std::string& name) {
  QWidget* widget = nullptr;
  bool visible = false;
  bool disabled = false;
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name);
    if (control == nullptr || !control->widget) return;
    // Copied under the lock; the widget is changed outside it, as in apply_text.
    widget = control->widget;
    visible = control->visible;
    disabled = control->disabled;
  }
  widget->setEnabled(!disabled);
  widget->setVisible(visible);
}

void QtToolkit::apply_ticked(const std::string& name) {
  QAbstractButton* button = nullptr;
  bool ticked = false;
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name);
    if (control == nullptr || !control->widget || !has_tick(control->kind)) return;
    button = static_cast<QAbstractButton*>(control->widget.data());
    ticked = control->ticked != 0;
  }
  // Nothing to do when the widget already agrees, so no toggled signal is emitted.
  if (ticked == button->isChecked()) return;
  // A checked radio button of a group cannot be unchecked while exclusive.
  const bool exclusive = button->autoExclusive();
  // Exclusivity stays on when ticking, so Qt unchecks the other buttons of the widget group
  // itself.
  if (!ticked) button->setAutoExclusive(false);
  button->setChecked(ticked);
  button->setAutoExclusive(exclusive);
}

void QtToolkit::apply_selection(const std::string& name) {
  QListWidget* list = nullptr;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name, ControlKind::list_box);
    if (control == nullptr || !control->widget) return;
    list = static_cast<QListWidget*>(control->widget.data());
    id = control->selected_id;
  }
  // list_items_ gets an item only when its insertion op has run; ops run in mirror order, so a row
  // inserted before the selection was set already has its item.
  auto it = list_items_.find(id);
  // Id 0, or a row with no item, clears both the current row and the selection.
  if (id == 0 || it == list_items_.end()) {
    list->setCurrentRow(-1);
    list->clearSelection();
  } else {
    list->setCurrentItem(it->second);
  }
}

void QtToolkit::apply_tick(const std::string& name, int row, std::uint64_t id) {
  ListViewModel* model = shown_model(name);
  // The op carries the position and the id; if the model's row at that position now holds another
  // row, the update is dropped.
  if (model == nullptr || model->row_id(row) != id) return;
  // The tick the mirror holds now: the user may have changed it since.
  int tick = 0;
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name, ControlKind::list_view);
    if (control == nullptr) return;
    // The model shows the mirror's rows in its order, so the row is
    // usually where the model has it.
    const int current = row_index(*control, id, static_cast<size_t>(row));
    if (current < 0) return;
    tick = control->rows[static_cast<size_t>(current)].tick;
  }
  model->set_tick(row, tick != 0);
}

win::HWND QtToolkit::control_handle(std::string_view name) {
  std::lock_guard lock(mutex_);
  Control* control = find(name);
  // An unknown name gives a null handle.
  return control ? control->handle : nullptr;
}

int QtToolkit::get_property(std::string_view name, toolkit::Property property) {
  std::lock_guard lock(mutex_);
  Control* control = find(name);
  // -1 for an unknown name and for a property the control's kind does not have; text is read
  // through get_text_property.
  if (control == nullptr) return -1;
  switch (property) {
    case toolkit::Property::visible:
      return control->visible ? 1 : 0;
    case toolkit::Property::disabled:
      return control->disabled ? 1 : 0;
    case toolkit::Property::current_selection:
      // Recomputed from the id on each call, so rows inserted above the selection raise the
      // reported index.
      return control->kind == ControlKind::list_box ? selected_row(*control) : -1;
    case toolkit::Property::ticked:
      return has_tick(control->kind) ? control->ticked : -1;
    case toolkit::Property::text:
      return -1;
  }
  return -1;
}

std::string QtToolkit::get_text_property(std::string_view name) {
  std::lock_guard lock(mutex_);
  Control* control = find(name);
  return control ? control->text : std::string();
}

void QtToolkit::set_property(std::string_view name, toolkit::Property property, int value) {
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name);
    if (control == nullptr) return;
    const std::string key(name);
    switch (property) {
      case toolkit::Property::visible:
      case toolkit::Property::disabled:
        (property == toolkit::Property::visible ? control->visible : control->disabled) = value != 0;
        enqueue([this, key] { apply_flags(key); });
        break;
      case toolkit::Property::current_selection:
        if (control->kind != ControlKind::list_box) return;
        control->selected_id = value >= 0 && value < static_cast<int>(control->rows.size())
                                   ? control->rows[static_cast<size_t>(value)].id
                                   : 0;
        enqueue([this, key] { apply_selection(key); });
        break;
      case toolkit::Property::ticked:
        if (!has_tick(control->kind)) return;
        control->ticked = value != 0 ? 1 : 0;
        // Only the mirror entries of the other radio buttons with the same group string are
        // cleared, which keeps at most one ticked per group.
        if (control->kind == ControlKind::radio_button && control->ticked) {
          for (auto& [other_name, other] : controls_) {
            if (&other != control && other.kind == ControlKind::radio_button && other.group == control->group) {
              other.ticked = 0;
            }
          }
        }
        enqueue([this, key] { apply_ticked(key); });
        break;
      case toolkit::Property::text:
        // Text is ignored here; it goes through set_text_property.
        return;
    }
  }
  // Called after the lock is released, because drain on the UI thread takes mutex_ again.
  flush();
}

void QtToolkit::set_text_property(std::string_view name, const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name);
    if (control == nullptr) return;
    control->text = text;
    enqueue([this, key = std::string(name)] { apply_text(key); });
  }
  flush();
}

win::LRESULT QtToolkit::send_control_message(std::string_view name, win::UINT message, win::WPARAM wparam,
                                             win::LPARAM lparam) {
  // control_handle releases the lock before sending, so a procedure answering the message may call
  // back into the toolkit.
  return win::SendMessageA(control_handle(name), message, wparam, lparam);
}

void QtToolkit::process_pending_events() {
  // Does nothing off the UI thread; there, it applies the queue first so the events processed next
  // see the updated widgets.
  if (!on_ui_thread()) return;
  drain();
  QCoreApplication::processEvents();
}

void QtToolkit::close_windows() {
  std::vector<QPointer<QWidget>> windows;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, control] : controls_) {
      // Windows are collected under the lock and hidden outside it, because hiding runs widget
      // code.
      if (control.kind == ControlKind::window) windows.push_back(control.widget);
    }
  }
  for (auto& window : windows) {
    // The QPointer is null for a window already destroyed.
    if (!window) continue;
    // Never wait for the UI thread here: it may be the one ending the process.
    if (on_ui_thread()) {
      window->hide();
    } else {
      QWidget* widget = window;  // the call's context: it runs only while the window lives
      QMetaObject::invokeMethod(widget, platform::handed_over([widget] { widget->hide(); }), Qt::QueuedConnection);
    }
  }
}

int QtToolkit::list_box_count(std::string_view name) {
  std::lock_guard lock(mutex_);
  Control* control = find(name, ControlKind::list_box);
  // -1 when no list box has the name.
  return control ? static_cast<int>(control->rows.size()) : -1;
}

int QtToolkit::list_box_add(std::string_view name, const std::string& text) {
  return insert_list_box_row(name, -1, text);
}

int QtToolkit::list_box_insert(std::string_view name, int position, const std::string& text) {
  // A negative position is rejected here, while list_box_add passes -1 to mean "append".
  return position < 0 ? -1 : insert_list_box_row(name, position, text);
}

int QtToolkit::insert_list_box_row(std::string_view name, int position, const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name, ControlKind::list_box);
    const int count = control ? static_cast<int>(control->rows.size()) : 0;
    // A position past the end returns -1, and so does a missing list box. Example: with four rows,
    // position 5 fails and add returns 4.
    if (control == nullptr || position > count) return -1;
    // The end is taken under the lock, so concurrent appends get distinct rows.
    if (position < 0) position = count;
    const std::uint64_t id = next_row_id_++;
    control->rows.insert(control->rows.begin() + position, Row{id, {text}, 0});
    // The op inserts at the same position because ops apply in the mirror's order; it records the
    // item by id for apply_selection.
    enqueue([this, key = std::string(name), position, id, text] {
      auto* list = qobject_cast<QListWidget*>(widget(key));
      if (list == nullptr) return;
      auto* item = new QListWidgetItem(to_qt(text));
      item->setData(kRowIdRole, QVariant::fromValue<qulonglong>(id));
      list->insertItem(position, item);
      list_items_[id] = item;
    });
  }
  flush();
  return position;
}

int QtToolkit::list_view_count(std::string_view name) {
  std::lock_guard lock(mutex_);
  Control* control = find(name, ControlKind::list_view);
  return control ? static_cast<int>(control->rows.size()) : -1;
}

int QtToolkit::list_view_insert_row(std::string_view name, int position, const std::string& text) {
  int index = -1;
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name, ControlKind::list_view);
    if (control == nullptr) return -1;
    const int count = static_cast<int>(control->rows.size());
    // Unlike list boxes, a negative or past-the-end position appends instead of failing.
    index = position < 0 || position > count ? count : position;
    const std::uint64_t id = next_row_id_++;
    // Joins the queued insertion when this row goes directly below its last row. Example: inserts
    // at 10, 11 and 12 queue one op that calls insert_rows(10, {a, b, c}); a following insert at 5
    // starts a new op.
    const bool joins =
        last_insert_.control == control && index == last_insert_.first + static_cast<int>(last_insert_.ids->size());
    if (joins) {
      last_insert_.ids->push_back(id);
    } else {
      auto ids = std::make_shared<std::vector<std::uint64_t>>(1, id);
      enqueue([this, key = std::string(name), index, ids] {
        // Cells are read when the op runs, so writes made to the new rows after the insertion was
        // queued still show.
        std::vector<std::vector<std::string>> cells = mirrored_cells(key, *ids, index);
        if (ListViewModel* model = shown_model(key)) model->insert_rows(index, *ids, std::move(cells));
      });
      last_insert_ = {control, index, std::move(ids)};
    }
    auto row = control->rows.emplace(control->rows.begin() + index,
                                     Row{id, std::vector<std::string>(static_cast<size_t>(control->columns)), 0});
    // Every cell other than the first starts empty.
    row->cells[0] = text;
  }
  flush();
  return index;
}

std::vector<std::vector<std::string>> QtToolkit::mirrored_cells(const std::string& name,
                                                                const std::vector<std::uint64_t>& ids, int hint) {
  // Runs on the UI thread when an insertion op applies; an id no longer in the mirror leaves its
  // cell vector empty.
  std::vector<std::vector<std::string>> cells(ids.size());
  std::lock_guard lock(mutex_);
  const Control* control = find(name, ControlKind::list_view);
  if (control == nullptr) return cells;
  // Rows inserted one below another sit one below another unless rows were
  // inserted between them since.
  auto at = static_cast<size_t>(std::max(hint, 0));
  for (size_t i = 0; i < ids.size(); ++i) {
    const int found = row_index(*control, ids[i], at);
    if (found < 0) continue;
    at = static_cast<size_t>(found);
    // The next id is looked for just after this one, so a run of consecutive rows costs no scan.
    cells[i] = control->rows[at++].cells;
  }
  return cells;
}

void QtToolkit::list_view_clear(std::string_view name) {
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name, ControlKind::list_view);
    if (control == nullptr) return;
    // The old rows go with the update, so the UI thread frees them, not the
    // writer.
    auto old_rows = std::make_shared<decltype(control->rows)>(std::move(control->rows));
    // A moved-from vector is only valid, not necessarily empty, so it is cleared explicitly.
    control->rows.clear();
    enqueue([this, key = std::string(name), old_rows = std::move(old_rows)] {
      old_rows->clear();
      // The model is cleared in the same op that frees the old rows, so both happen on the UI
      // thread in queue order.
      if (ListViewModel* model = shown_model(key)) model->clear();
    });
  }
  flush();
}

std::string QtToolkit::cell_text(std::string_view name, int row, int column) {
  std::lock_guard lock(mutex_);
  Control* control = find(name, ControlKind::list_view);
  // Out-of-range rows or columns return an empty string, the same as an empty cell.
  if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size()) || column < 0 ||
      column >= control->columns) {
    return {};
  }
  return control->rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

void QtToolkit::set_cell_text(std::string_view name, int row, int column, std::string text) {
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name, ControlKind::list_view);
    if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size()) || column < 0 ||
        column >= control->columns) {
      return;
    }
    std::string& cell = control->rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
    // A row still inside the queued insertion needs no update of its own: mirrored_cells reads it
    // when that op runs.
    if (last_insert_.control == control && row >= last_insert_.first &&
        row < last_insert_.first + static_cast<int>(last_insert_.ids->size())) {
      cell = std::move(text);
      return;  // the queued insertion reads it; the UI thread is already told
    }
    // Copied, not moved, because the op needs its own text.
    cell = text;
    // The mirror and the model change in the same order, so the row index
    // taken now is the model's when the update is applied.
    enqueue([this, key = std::string(name), row, column, text = std::move(text)] {
      if (ListViewModel* model = shown_model(key)) model->set_cell(row, column, text);
    });
  }
  flush();
}

int QtToolkit::tick_state(std::string_view name, int row) {
  std::lock_guard lock(mutex_);
  Control* control = find(name, ControlKind::list_view);
  // -1 for a missing list view or a row out of range.
  if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size())) return -1;
  return control->rows[static_cast<size_t>(row)].tick;
}

toolkit::RowSnapshot QtToolkit::read_row(std::string_view name, int row) {
  std::lock_guard lock(mutex_);
  Control* control = find(name, ControlKind::list_view);
  if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size())) return {};
  // Cells and tick are copied under one lock, so they come from the same moment.
  const Row& source = control->rows[static_cast<size_t>(row)];
  return {source.cells, source.tick};
}

void QtToolkit::set_tick_state(std::string_view name, int row, int state) {
  {
    std::lock_guard lock(mutex_);
    Control* control = find(name, ControlKind::list_view);
    if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size())) return;
    Row& target = control->rows[static_cast<size_t>(row)];
    target.tick = state != 0 ? 1 : 0;
    // Both the position and the id go with the op, and apply_tick uses them to detect a row that
    // has moved.
    enqueue([this, key = std::string(name), row, id = target.id] { apply_tick(key, row, id); });
  }
  flush();
}

int QtToolkit::client_width(std::string_view name) {
  std::lock_guard lock(mutex_);
  Control* control = find(name);
  // -1 for an unknown name; otherwise the size last recorded by add_control or a resize.
  return control ? control->width : -1;
}

int QtToolkit::client_height(std::string_view name) {
  std::lock_guard lock(mutex_);
  Control* control = find(name);
  return control ? control->height : -1;
}

}  // namespace quill::app
