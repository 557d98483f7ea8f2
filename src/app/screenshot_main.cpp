// quillmere_screenshot FOLDER: starts Quillmere as usual (on whatever Qt
// platform is chosen, normally offscreen), presses "获取资源" and waits until
// the catalogue run has ended (at most 30 seconds), ticks the first six books
// and presses "一键下载", waits until all but two rows have settled
// (complete, failed or waiting for a retry; at most 20 seconds), selects the
// second download row, writes a PNG of the window with each tab shown into
// FOLDER, prints each file's path and ends the process like a close does. Used by scripts/run.sh where no display is
// available; the catalogue and archives come from the configured catalogue site and mirror.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/startup.h"
#include "catalogue/catalogue_scraper.h"
#include "downloads/task_list.h"
#include "platform/toolkit.h"

namespace {

constexpr int kTickedBooks = 6;

template <typename Done>
void pump_until(Done done, int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds && !done()) {
    quill::toolkit::process_pending_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  quill::toolkit::process_pending_events();
}

// Rows that show where they will stay for a while: at 100 percent, failed,
// or waiting for a retry.
int settled_downloads() {
  std::lock_guard hold(quill::task_list_lock);
  int settled = 0;
  for (const quill::DownloadTask& task : quill::download_tasks) {
    const quill::TaskState state = task.status.state;
    settled += task.percent >= 100 || state == quill::TaskState::failed || state == quill::TaskState::retrying ? 1 : 0;
  }
  return settled;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillmere_screenshot FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "quillmere_screenshot: cannot create %s\n", argv[1]);
    return 1;
  }
  quill::app::start_up();
  quill::app::QtToolkit* toolkit = quill::app::installed_toolkit();
  QWidget* window = toolkit->widget(quill::toolkit::kMainWindow);
  auto* tabs = qobject_cast<QTabWidget*>(toolkit->widget("高级选择夹1"));

  // Press "获取资源" as a user would. The run rewrites the hint before it does
  // anything else, so a changed hint and no run in progress mean it has ended.
  const std::string first_hint = quill::toolkit::get_text_property("标签_提示");
  qobject_cast<QAbstractButton*>(toolkit->widget("按钮1"))->click();
  pump_until(
      [&] {
        return quill::toolkit::get_text_property("标签_提示") != first_hint && !quill::catalogue_run_in_progress();
      },
      30000);

  // Tick a handful of books and download them. The site may fault some of
  // them (scripts/run.sh has it lack one, refuse one, send one slowly and
  // stall another), so waiting ends once all but two have settled, and a
  // second later, when the slow one has reported part of its way.
  const int ticked = std::min(kTickedBooks, quill::toolkit::list_view_count("列表"));
  for (int row = 0; row < ticked; ++row) quill::toolkit::set_tick_state("列表", row, 1);
  if (ticked > 0) {
    qobject_cast<QAbstractButton*>(toolkit->widget("按钮2"))->click();
    pump_until([&] { return settled_downloads() >= ticked - 2; }, 20000);
    pump_until([] { return false; }, 1000);
    // One row selected, as after a click, to show the selected look too.
    quill::toolkit::set_property("列表框", quill::toolkit::Property::current_selection, 1);
  }
  int status = 0;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    quill::toolkit::process_pending_events();
    const QString path = folder.absoluteFilePath(QStringLiteral("quillmere-tab%1.png").arg(tab + 1));
    if (window->grab().save(path)) {
      std::printf("%s\n", path.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "quillmere_screenshot: cannot write %s\n", path.toLocal8Bit().constData());
      status = 1;
    }
  }
  std::fflush(stdout);
  quill::toolkit::exit_process(status);
}
