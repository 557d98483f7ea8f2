#pragma once
// Laid-out texts kept by the thread that laid them out. Shaping is most of
// the cost of drawing a text, and rows draw the same titles and folders again
// and again. A Qt text layout may only be used by one thread at a time, so
// each thread keeps its own: at most a fixed number, the least recently used
// going first, freed when the thread ends (the application's thread: when
// the application goes, before Qt's fonts do).

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>

namespace quill::gdiplus::detail {

// Everything a layout depends on; two equal keys give the same layout.
struct TextLayoutKey {
  QString text;
  QFont font;
  qreal width = 0;   // the line width; not positive: one unbroken line
  qreal height = 0;  // lines start above it; not positive: every line
  qreal line_height = 0;
  qreal baseline = 0;
  bool operator==(const TextLayoutKey&) const = default;
};

// The layout this thread keeps for `key`, or nullptr.
const QTextLayout* find_text_layout(const TextLayoutKey& key);

// Keeps `layout`, laid out for `key`, for this thread; returns it.
const QTextLayout& keep_text_layout(TextLayoutKey key, std::unique_ptr<QTextLayout> layout);

}  // namespace quill::gdiplus::detail
