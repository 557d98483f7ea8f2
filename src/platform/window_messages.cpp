/*
 * Implements window handles and brushes as heap records whose addresses serve as the HWND and
 * HBRUSH values. Two registries of live handles, guarded by one mutex, are checked before any
 * handle is dereferenced, so a destroyed or foreign handle gives 0 or nullptr. Each window carries
 * an atomically swappable procedure that starts at default_window_procedure, which hands messages
 * to the window's WindowHost. Each window also has a device context over a QImage backing store,
 * which FillRect paints and resize_backing_image rebuilds. SendMessageA runs the current procedure
 * directly or through a blocking queued call to the host's message target.
 */
#include "platform/window_messages.h"

#include <QPainter>
#include <QThread>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/device_context.h"
#include "platform/thread_handover.h"
#include "platform/window_host.h"

namespace quill::win {

// Declared ahead because WindowObject's procedure field is initialised with it.
LRESULT default_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A window's device context: the backing image of the window's client area.
class WindowDeviceContext final : public DeviceContext {
 public:
  WindowDeviceContext(HWND window, WindowHost* host) : window_(window), host_(host) {}
  QImage& image() override { return image_; }
  std::mutex& lock() override { return mutex_; }
  // A window's context covers the whole backing image, so FillRect adds no offset for it.
  QPoint origin() const override { return {0, 0}; }
  HWND window() const override { return window_; }
  void changed() override;

 private:
  HWND window_;
  WindowHost* host_;
  QImage image_;
  std::mutex mutex_;
};

}  // namespace quill::win

// The object's address is the window's HWND; the device context is given `this` as its window.
struct quill::win::WindowObject {
  WindowObject(WindowHost* h, HWND p) : host(h), parent(p), dc(this, h) {}
  WindowHost* host;
  HWND parent;
  // Atomic so that SetWindowLongA can swap the procedure while another thread sends a message.
  std::atomic<WNDPROC> procedure{&default_window_procedure};
  // Set by TrackMouseEvent and cleared by take_leave_request.
  std::atomic<bool> leave_requested{false};
  WindowDeviceContext dc;
};

struct quill::win::GdiObject {
  COLORREF colour = 0;
};

namespace quill::win {
namespace {

// Live handles. Checked by every call, so a stale or null handle fails
// instead of touching freed memory.
std::mutex registry_mutex;
// Function-local statics, built on first use.
std::unordered_set<HWND>& windows() {
  static std::unordered_set<HWND> set;
  return set;
}
std::unordered_set<HGDIOBJ>& gdi_objects() {
  static std::unordered_set<HGDIOBJ> set;
  return set;
}

bool alive(HWND window) {
  std::lock_guard lock(registry_mutex);
  return window != nullptr && windows().count(window) != 0;
}

bool alive_brush(HGDIOBJ object) {
  std::lock_guard lock(registry_mutex);
  return object != nullptr && gdi_objects().count(object) != 0;
}

}  // namespace

// The window is checked first, because the host only has to outlive the window.
void WindowDeviceContext::changed() {
  if (alive(window_)) host_->backing_changed();
}

LRESULT default_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!alive(window)) return 0;
  return window->host->default_procedure(window, message, wparam, lparam);
}

// A null host is refused, because the procedure and message paths dereference it.
HWND create_window(WindowHost* host, HWND parent) {
  if (host == nullptr) return nullptr;
  auto* window = new WindowObject(host, parent);
  std::lock_guard lock(registry_mutex);
  windows().insert(window);
  return window;
}

void destroy_window(HWND window) {
  {
    std::lock_guard lock(registry_mutex);
    // Removing the handle first means no new call can find it; a second destroy of the same handle
    // returns here.
    if (windows().erase(window) == 0) return;
  }
  // The device context may be in use on another thread; wait for it.
  { std::lock_guard dc_lock(window->dc.lock()); }
  delete window;
}

bool is_window(HWND window) { return alive(window); }

HWND parent_window(HWND window) { return alive(window) ? window->parent : nullptr; }

void resize_backing_image(HWND window, QSize size, qreal ratio) {
  if (!alive(window)) return;
  // NaN, infinity, zero and negative ratios all become 1.
  if (!std::isfinite(ratio) || !(ratio > 0)) ratio = 1.0;
  // An empty or negative size becomes 1×1, so the image is never null for lack of area.
  size = size.expandedTo(QSize(1, 1));
  // Rounds up to whole device pixels: 101×33 at 1.5 gives 152×50. The 1e-6 absorbs rounding error,
  // so 100 × 1.1 (110.00000000000001) gives 110, not 111.
  const auto device_size = [&size](qreal r) {
    return QSize(static_cast<int>(std::ceil(size.width() * r - 1e-6)),
                 static_cast<int>(std::ceil(size.height() * r - 1e-6)));
  };
  std::lock_guard lock(window->dc.lock());
  QImage& image = window->dc.image();
  // An unchanged size and ratio keeps the existing pixels untouched.
  if (image.size() == device_size(ratio) && image.devicePixelRatio() == ratio) return;
  QImage resized(device_size(ratio), QImage::Format_ARGB32_Premultiplied);
  // When the image cannot be allocated at the requested ratio (for example because it is too
  // large), it is retried at 1:1 in client pixels.
  if (resized.isNull() && ratio != 1.0) {
    ratio = 1.0;
    resized = QImage(size, QImage::Format_ARGB32_Premultiplied);
  }
  // If that also fails, the old image stays in place.
  if (resized.isNull()) return;
  resized.setDevicePixelRatio(ratio);
  // Area not covered by the old image shows white.
  resized.fill(Qt::white);
  if (!image.isNull()) {
    // Both images are placed in client pixels, whatever their ratios.
    QPainter painter(&resized);
    painter.drawImage(QPointF(0, 0), image);
  }
  // The painter was destroyed at the closing brace, so nothing is painting on `resized` when it is
  // moved.
  image = std::move(resized);
}

double window_pixel_ratio(HWND window) {
  if (!alive(window)) return 1.0;
  std::lock_guard lock(window->dc.lock());
  const QImage& image = window->dc.image();
  return image.isNull() ? 1.0 : image.devicePixelRatio();
}

// exchange makes the request true for only one call.
bool take_leave_request(HWND window) { return alive(window) && window->leave_requested.exchange(false); }

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  // Only the procedure slot is supported, and a null procedure is refused. The previous procedure
  // is returned for the caller to forward to through CallWindowProcA.
  if (index != GWL_WNDPROC || value == 0 || !alive(window)) return 0;
  return reinterpret_cast<LONG_PTR>(window->procedure.exchange(reinterpret_cast<WNDPROC>(value)));
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

// Guarded by registry_mutex; SendMessageA copies it under that lock.
std::function<void()>& before_sent_message() {
  static std::function<void()> hook;
  return hook;
}

void set_before_sent_message(std::function<void()> hook) {
  std::lock_guard lock(registry_mutex);
  before_sent_message() = std::move(hook);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  QObject* target = nullptr;
  std::function<void()> before;
  {
    std::lock_guard lock(registry_mutex);
    if (window == nullptr || windows().count(window) == 0) return 0;
    target = window->host->message_target();
    before = before_sent_message();
  }
  if (target == nullptr) return 0;
  // Calling on the window's own thread avoids a blocking queued connection to itself, which would
  // deadlock. Messages the host answers on any thread also run here, without the hook.
  if (QThread::currentThread() == target->thread() || window->host->answers_on_any_thread(message)) {
    return window->procedure.load()(window, message, wparam, lparam);
  }
  // Run on the window's thread and wait. The window may be destroyed before
  // the call arrives (its handle is checked again there); if the target object
  // goes away first, Qt drops the call and releases the wait.
  // Qt's semaphore orders the call and its return; handed_over and the
  // hand-over at `result` show that order to ThreadSanitizer.
  LRESULT result = 0;
  // The lambda captures by reference; the sender waits until it has run, so `result` and `before`
  // are still in scope.
  QMetaObject::invokeMethod(target, platform::handed_over([&] {
                              // The hook runs even if the window has died meanwhile.
                              if (before) before();
                              if (alive(window)) result = window->procedure.load()(window, message, wparam, lparam);
                              platform::handover_release(&result);
                            }),
                            Qt::BlockingQueuedConnection);
  platform::handover_acquire(&result);
  return result;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* request) {
  // A request whose cbSize is below 16 is refused. Only TME_LEAVE has an effect.
  if (request == nullptr || request->cbSize < 16 || !alive(request->hwndTrack)) return 0;
  if (request->dwFlags & TME_LEAVE) request->hwndTrack->leave_requested.store(true);
  return 1;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  // The top byte of the COLORREF is masked off, so brushes differing only there fill alike.
  auto* brush = new GdiObject{colour & 0x00FFFFFFu};
  std::lock_guard lock(registry_mutex);
  gdi_objects().insert(brush);
  return brush;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (dc == nullptr || rect == nullptr || !alive_brush(brush)) return 0;
  const COLORREF c = brush->colour;
  // COLORREF keeps red in the low byte, then green and blue.
  const QColor colour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  // An empty or inverted rectangle paints nothing but still counts as success and still calls
  // changed().
  if (rect->right > rect->left && rect->bottom > rect->top) {
    std::lock_guard lock(dc->lock());
    // A context whose image is still null (before resize_backing_image) takes no drawing and
    // reports success.
    if (dc->image().isNull()) return 1;
    QPainter painter(&dc->image());
    const QPoint o = dc->origin();
    // Offset by the context origin: (0,0) for a window, so RECT{5,5,15,9} fills 10×4 pixels at
    // (5,5).
    painter.fillRect(QRect(rect->left + o.x(), rect->top + o.y(), rect->right - rect->left, rect->bottom - rect->top),
                     colour);
  }
  // Called after the lock is released.
  dc->changed();
  return 1;
}

BOOL DeleteObject(HGDIOBJ object) {
  {
    std::lock_guard lock(registry_mutex);
    // Only registered objects are freed; a second delete or an unknown object returns 0.
    if (object == nullptr || gdi_objects().erase(object) == 0) return 0;
  }
  delete object;
  return 1;
}

// Every call returns the same context, with no count of outstanding uses.
HDC GetDC(HWND window) { return alive(window) ? &window->dc : nullptr; }

// Succeeds only for the window's own context.
int ReleaseDC(HWND window, HDC dc) { return alive(window) && dc == &window->dc ? 1 : 0; }

}  // namespace quill::win
