// Reading a catalogue cell from a worker thread while the UI thread runs its
// event loop: the toolkit answers from its own state; the peer asks the UI
// thread for the widget's text with a blocking queued call, as a toolkit
// without that state would. Prints the peer's time over the toolkit's.
// Then a worker's write after a tenth of a second without updates: how soon
// the label shows it, against the toolkit's 100-ms timer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/qt_toolkit.h"
#include "platform/codepage.h"
#include "platform/toolkit.h"
#include "support/ratio_reporter.h"

namespace {

constexpr int kRows = 200;
QTreeView* catalogue = nullptr;

void BM_ToolkitCellText(benchmark::State& state) {
  int row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quill::toolkit::cell_text("列表", row, 1));
    row = (row + 1) % kRows;
  }
}
BENCHMARK(BM_ToolkitCellText)->MinTime(0.2)->UseRealTime();

void BM_UiThreadRoundTrip(benchmark::State& state) {
  int row = 0;
  for (auto _ : state) {
    std::string text;
    QMetaObject::invokeMethod(
        catalogue,
        [&] {
          const QString shown = catalogue->model()->index(row, 1).data().toString();
          text = quill::platform::utf16_to_gbk(shown.toStdU16String());
        },
        Qt::BlockingQueuedConnection);
    benchmark::DoNotOptimize(text);
    row = (row + 1) % kRows;
  }
}
BENCHMARK(BM_UiThreadRoundTrip)->MinTime(0.2)->UseRealTime();

// Milliseconds from a worker's write, made after a quiet tenth of a second,
// until the hint label shows it; the median of a few tries.
double quiet_write_shown_ms(QWidget* label_widget) {
  auto* label = static_cast<QLabel*>(label_widget);
  std::vector<double> times;
  for (int i = 0; i < 15; ++i) {
    const QString text = QString::number(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    const auto start = std::chrono::steady_clock::now();
    quill::toolkit::set_text_property("标签_提示", text.toStdString());
    bool shown = false;
    while (!shown) {
      QMetaObject::invokeMethod(
          label, [&] { shown = label->text() == text; }, Qt::BlockingQueuedConnection);
      if (!shown) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  quill::app::QtToolkit toolkit;
  quill::toolkit::install_backend(&toolkit);
  quill::app::MainWindow window(toolkit, {});
  window.load();
  for (int row = 0; row < kRows; ++row) {
    quill::toolkit::list_view_insert_row("列表", "");
    quill::toolkit::set_cell_text("列表", row, 1, quill::gbk("书名") + std::to_string(row));
  }
  quill::toolkit::process_pending_events();
  catalogue = static_cast<QTreeView*>(toolkit.widget("列表"));

  quill::bench::RatioReporter reporter;
  std::thread runner([&] {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double shown_ms = quiet_write_shown_ms(toolkit.widget("标签_提示"));
    std::printf("write after a quiet tenth shown in %.1f ms (%.2f of the 100-ms timer)\n", shown_ms, shown_ms / 100);
    QMetaObject::invokeMethod(&application, &QApplication::quit, Qt::QueuedConnection);
  });
  QApplication::exec();
  runner.join();
  const double ratio = reporter.ratio("BM_UiThreadRoundTrip", "BM_ToolkitCellText");
  if (ratio > 0) std::printf("ratio: UI-thread round trip / toolkit read = %.1f\n", ratio);
  quill::toolkit::install_backend(nullptr);
  return 0;
}
