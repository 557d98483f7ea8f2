// Starts Quillmere as its entry does, puts one catalogue row in "列表" and
// prints, line by line, what decides how the window looks: the fonts of the
// controls, the catalogue list's row and header heights, its column widths,
// how many rows its page shows, and whether a date fits its column. The
// locale tests run it under several locales and compare the lines. The
// first line names the C library's locale and its decimal point.
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#include <clocale>
#include <string>

#include "app/list_view_delegate.h"
#include "app/startup.h"
#include "platform/codepage.h"
#include "platform/toolkit.h"
#include "presentation/download_item_painter.h"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

// The family asked for, and the face's pixel size and metrics (Qt names the
// face it found in the locale's language, so its name is not compared).
std::string font_of(const QWidget* widget) {
  const QFontInfo info(widget->font());
  const QFontMetrics metrics(widget->font());
  return widget->font().family().toStdString() + " " + std::to_string(info.pixelSize()) + "px ascent " +
         std::to_string(metrics.ascent()) + " descent " + std::to_string(metrics.descent()) + " width " +
         std::to_string(metrics.horizontalAdvance(QStringLiteral(u"更新时间2026-05-13")));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The locale Qt set from the environment, and its decimal point.
  say(std::string("c_locale ") + std::setlocale(LC_ALL, nullptr) + " " + std::localeconv()->decimal_point);
  quill::app::start_up();
  quill::app::QtToolkit& toolkit = *quill::app::installed_toolkit();
  const int row = quill::toolkit::list_view_insert_row("列表", "");
  quill::toolkit::set_cell_text("列表", row, 1, quill::gbk("斗破苍穹之大主宰"));
  quill::toolkit::set_cell_text("列表", row, 2, "2026-05-13");
  quill::toolkit::set_cell_text("列表", row, 3, quill::gbk("少年离家远行，一路斩妖除魔，终成一代宗师 (Vol. 1-3)"));
  quill::toolkit::process_pending_events();
  for (const char* name : {"高级选择夹1", "按钮1", "单选框_玄幻", "选择框1", "标签_提示", "列表"})
    say(std::string("font ") + name + " " + font_of(toolkit.widget(name)));
  auto* view = static_cast<QTreeView*>(toolkit.widget("列表"));
  const int row_height = view->visualRect(view->model()->index(0, 1)).height();
  say("row_height " + std::to_string(row_height));
  say("header_height " + std::to_string(view->header()->height()));
  say("rows_shown " + std::to_string(row_height > 0 ? view->viewport()->height() / row_height : 0));
  for (int column = 0; column < view->model()->columnCount(); ++column)
    say("column " + std::to_string(column) + " " + std::to_string(view->columnWidth(column)));
  // The style's text margin on each side of a cell, as the item delegate lays it out.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  // What each cell shows of its text.
  for (int column = 1; column <= 3; ++column) {
    const QModelIndex cell = view->model()->index(0, column);
    const QString text = cell.data().toString();
    const QString shown = quill::app::ListViewDelegate::shown_text(text, view->fontMetrics(),
                                                                   view->visualRect(cell).width() - 2 * margin);
    say("shown " + std::to_string(column) + " " + shown.toStdString());
    if (column == 2) say(std::string("date_fits ") + (shown == text ? "1" : "0"));
  }
  say("size_text " + quill::presentation::size_and_time_text(1905, 1500));
  quill::toolkit::exit_process(0);
}
