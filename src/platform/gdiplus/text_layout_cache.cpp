#include "platform/gdiplus/text_layout_cache.h"

#include <QCoreApplication>
#include <QThread>
#include <list>
#include <utility>

namespace quill::gdiplus::detail {
namespace {

// A window's rows hold a few texts each; texts that change with every
// report (sizes and times) pass through.
constexpr std::size_t kLayoutsPerThread = 64;

struct Entry {
  TextLayoutKey key;
  std::unique_ptr<QTextLayout> layout;
};
using Layouts = std::list<Entry>;  // most recently used first

// Frees a thread's layouts when it ends, unless the application is gone:
// layouts hold fonts, which must not outlive Qt's font engines. The
// application's own thread frees them as the application goes (below).
struct ThreadLayouts {
  Layouts* layouts = new Layouts;
  ThreadLayouts() = default;
  ThreadLayouts(const ThreadLayouts&) = delete;
  ThreadLayouts& operator=(const ThreadLayouts&) = delete;
  ~ThreadLayouts() {
    if (QCoreApplication::instance() != nullptr) delete layouts;
  }
};

Layouts& layouts() {
  thread_local ThreadLayouts kept;
  return *kept.layouts;
}

// The application this thread frees its layouts with, if any.
thread_local QCoreApplication* freed_with = nullptr;

void free_layouts() {
  layouts().clear();
  freed_with = nullptr;
}

// On the application's thread, the layouts go at the start of the
// application's destruction, while Qt's fonts are all still there.
void free_with_application() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || application == freed_with || QThread::currentThread() != application->thread()) return;
  qAddPostRoutine(&free_layouts);
  freed_with = application;
}

}  // namespace

const QTextLayout* find_text_layout(const TextLayoutKey& key) {
  Layouts& kept = layouts();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (!(it->key == key)) continue;
    if (it != kept.begin()) kept.splice(kept.begin(), kept, it);
    return kept.front().layout.get();
  }
  return nullptr;
}

const QTextLayout& keep_text_layout(TextLayoutKey key, std::unique_ptr<QTextLayout> layout) {
  free_with_application();
  Layouts& kept = layouts();
  if (kept.size() >= kLayoutsPerThread) kept.pop_back();
  kept.push_front(Entry{std::move(key), std::move(layout)});
  return *kept.front().layout;
}

}  // namespace quill::gdiplus::detail
