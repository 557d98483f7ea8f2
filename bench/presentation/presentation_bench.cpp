// Paints per second of one download row: paint_download_item (drawing layer,
// every drawing object made anew on each paint; what lies beneath them,
// laid-out texts and decoded pictures, is shared between paints as a font
// system or an image codec shares it) against the same row composed with
// plain QPainter calls (the icon decoded and the font made anew each time
// too), both copied onto the real list box's backing image. Each side runs
// seven times, the runs of all sides interleaved in random order, and the
// medians and their ratio are printed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/process_objects.h"
#include "app/qt_toolkit.h"
#include "app/startup.h"
#include "downloads/task_list.h"
#include "platform/codepage.h"
#include "platform/device_context.h"
#include "platform/toolkit.h"
#include "platform/window_host.h"
#include "platform/window_messages.h"
#include "presentation/download_item_painter.h"
#include "presentation/row_icon.h"
#include "support/ratio_reporter.h"

namespace {

using namespace quill;

win::HWND list_box = nullptr;
constexpr int kRow = 1;  // an odd row: border and gradient drawn

void plain_qpainter_row(win::HWND list, int row) {
  win::RECT rect;
  win::SendMessageA(list, win::LB_GETITEMRECT, static_cast<win::WPARAM>(row), reinterpret_cast<win::LPARAM>(&rect));
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  DownloadTask task;
  {
    std::lock_guard hold(task_list_lock);
    task = download_tasks[static_cast<std::size_t>(row)];
  }
  QImage image(w, h, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.fillRect(QRectF(0, 0, w, h), QColor(0xFFFFFFFF));
    p.setPen(QPen(QColor::fromRgba(0xFFD7F3FF), 1));
    p.drawRect(QRectF(0, 0, w - 1, h - 1));
    QLinearGradient gradient(0, 0, 0, h - 2);
    gradient.setColorAt(0, QColor::fromRgba(0xFFF2FBFF));
    gradient.setColorAt(1, QColor::fromRgba(0xFFEAF9FF));
    gradient.setSpread(QGradient::RepeatSpread);
    p.fillRect(QRectF(2, 2, w - 4, h - 4), gradient);
    const std::string_view icon_bytes = presentation::row_icon();
    const QImage icon =
        QImage::fromData(reinterpret_cast<const uchar*>(icon_bytes.data()), static_cast<int>(icon_bytes.size()), "ICO");
    p.drawImage(10, 4, icon);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);
    auto text = [&](const std::string& gbk_text, int x, int y, int tw, int th, QRgb colour) {
      p.save();
      p.setClipRect(QRectF(x, y, tw, th));
      p.setPen(QColor::fromRgba(colour));
      p.drawText(QRectF(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 QString::fromStdU16String(platform::gbk_to_utf16(gbk_text)));
      p.restore();
    };
    text(task.title, 52, 6, w - 200, 12, 0xFF000000);
    text(task.folder, 52, 22, w - 200, 12, 0xFF808080);
    p.setPen(QPen(QColor::fromRgba(0xFFA4DF9A), 1));
    p.drawRect(QRectF(310, 5, 120, 13));
    const double bar = task.percent * 12.0 / 10.0 - 3.0;
    if (bar > 0) p.fillRect(QRectF(312, 7, bar, 10), QColor::fromRgba(0xFFBECD10));
    text(presentation::size_and_time_text(task.size_kb, task.time_ms), 310, 22, 170, 12, 0xFF808080);
  }
  win::HDC dc = win::GetDC(list);
  {
    std::lock_guard hold(dc->lock());
    QPainter target(&dc->image());
    target.drawImage(rect.left, rect.top, image);
  }
  dc->changed();
}

void BM_paint_download_item(benchmark::State& state) {
  for (auto _ : state) presentation::paint_download_item(list_box, kRow, false);
  state.counters["paints_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Rows in a state of their own, odd like kRow, so that only the state differs.
constexpr int kRetryingRow = 3;
constexpr int kFailedRow = 5;

void BM_paint_retrying_item(benchmark::State& state) {
  for (auto _ : state) presentation::paint_download_item(list_box, kRetryingRow, false);
  state.counters["paints_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_paint_failed_item(benchmark::State& state) {
  for (auto _ : state) presentation::paint_download_item(list_box, kFailedRow, false);
  state.counters["paints_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_plain_qpainter_row(benchmark::State& state) {
  for (auto _ : state) plain_qpainter_row(list_box, kRow);
  state.counters["paints_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Seven runs of each side, interleaved in random order (see main), so that
// the load of a shared machine weighs on every side alike.
constexpr int kRepetitions = 7;
void paint_runs(benchmark::internal::Benchmark* benchmark) {
  quill::bench::repeated(benchmark->MinTime(0.5)->Unit(benchmark::kMicrosecond), kRepetitions);
}
BENCHMARK(BM_paint_download_item)->Apply(paint_runs);
BENCHMARK(BM_paint_retrying_item)->Apply(paint_runs);
BENCHMARK(BM_paint_failed_item)->Apply(paint_runs);
BENCHMARK(BM_plain_qpainter_row)->Apply(paint_runs);

// Paints per second of a side's median run, by the CPU time of the painting
// thread as the paints/s column counts them (less swayed by other processes
// than the wall clock); 0 when it did not run.
double median_paints_per_second(const quill::bench::RatioReporter& reporter, const std::string& name) {
  const double microseconds = reporter.cpu(name + "/median");
  return microseconds > 0 ? 1e6 / microseconds : 0.0;
}

// Registers `count` tasks and lays out their rows; returns the download
// number of the first.
int add_tasks(int count) {
  const int first = toolkit::list_box_count("列表框") + 1;
  for (int i = 0; i < count; ++i) register_download_task(0, false, gbk("并发书"), "/tmp/");
  for (int i = 0; i < 20; ++i) {
    toolkit::process_pending_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return first;
}

// Longest gap between the ticks of a 5 ms timer on the UI thread, running
// its event loop, while `report` runs on a thread of its own (as the file
// download operation's threads call the task list's routines, which repaint
// rows on that thread, asking the list for each row's rectangle).
double longest_ui_stall_ms(const std::function<void()>& report) {
  std::atomic<int> running{1};
  std::thread clock([&] {
    report();
    running = 0;
  });
  using Clock = std::chrono::steady_clock;
  double longest = 0;
  Clock::time_point last = Clock::now();
  QEventLoop loop;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    if (running == 0) loop.quit();
  });
  ticks.start(5);
  loop.exec();
  clock.join();
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  app::QtToolkit toolkit;
  toolkit::install_backend(&toolkit);
  app::create_process_objects();
  auto window = std::make_unique<app::MainWindow>(toolkit, app::WindowEvents{&app::handle_window_created, [] {}});
  window->load();
  static_cast<QTabWidget*>(toolkit.widget("高级选择夹1"))->setCurrentIndex(1);
  auto* list = static_cast<QListWidget*>(toolkit.widget("列表框"));
  list->resize(600, 400);
  toolkit::process_pending_events();
  list_box = toolkit::control_handle("列表框");
  win::resize_backing_image(list_box, list->viewport()->size());
  register_download_task(0, false, gbk("测试书名 一本很长的书"), toolkit::program_folder() + "/Download/");
  register_download_task(0, false, gbk("第二本书 The Second Book"), toolkit::program_folder() + "/Download/");
  update_download_task(kRow, "", "", 57, 1536, 61500);
  for (int row = 2; row <= kFailedRow; ++row)
    register_download_task(0, false, gbk("第二本书 The Second Book"), toolkit::program_folder() + "/Download/");
  TaskStatus status;
  status.state = TaskState::retrying;
  status.reason = FailureReason::connection_cut;
  status.attempt = 2;
  status.attempts = 5;
  status.retry_in_ms = 3100;
  update_download_task(kRetryingRow, "", "", 57, 1536, 61500);
  on_download_state(kRetryingRow + 1, status);
  status.state = TaskState::failed;
  update_download_task(kFailedRow, "", "", 57, 1536, 61500);
  on_download_state(kFailedRow + 1, status);

  std::vector<char*> args = quill::bench::interleaved_arguments(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  quill::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = median_paints_per_second(reporter, "BM_paint_download_item");
  const double plain = median_paints_per_second(reporter, "BM_plain_qpainter_row");
  if (ours > 0 && plain > 0)
    std::printf(
        "paint_download_item: %.0f paints/s, plain QPainter: %.0f paints/s (medians of %d runs), ratio %.2f "
        "(goal >= 1.0); by the wall clock %.2f\n",
        ours, plain, kRepetitions, ours / plain,
        reporter.ratio("BM_plain_qpainter_row/median", "BM_paint_download_item/median"));
  const double ours_retrying = median_paints_per_second(reporter, "BM_paint_retrying_item");
  const double ours_failed = median_paints_per_second(reporter, "BM_paint_failed_item");
  if (ours > 0 && ours_retrying > 0 && ours_failed > 0)
    std::printf(
        "state rows: retrying %.0f paints/s (%.2f of a progress row), failed %.0f paints/s (%.2f) (goal >= 1.0 "
        "within noise)\n",
        ours_retrying, ours_retrying / ours, ours_failed, ours_failed / ours);

  // 300 transfers reporting progress every 10 ms, ten rounds.
  constexpr int kTransfers = 300, kRounds = 10;
  const int reporting = add_tasks(kTransfers);
  std::printf("longest UI-thread stall with 300 transfers reporting: %.1f ms (goal <= 100)\n", longest_ui_stall_ms([&] {
                for (int tick = 1; tick <= kRounds; ++tick) {
                  const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
                  for (int i = 0; i < kTransfers; ++i)
                    on_download_progress(reporting + i, 1024LL * 1024 * tick, tick * 100 / kRounds, tick * 10LL);
                  std::this_thread::sleep_until(next);
                }
              }));

  // 2,000 transfers that fail: spread over one second (20 every 10 ms), and
  // all at once.
  constexpr int kFailing = 2000;
  TaskStatus failed;
  failed.state = TaskState::failed;
  failed.reason = FailureReason::refused;
  failed.detail = "HTTP 503 Service Unavailable, 8 of 8 tries";
  const int spread = add_tasks(kFailing);
  std::printf("longest UI-thread stall with 2000 state changes in one second: %.1f ms (goal < 50)\n",
              longest_ui_stall_ms([&] {
                for (int tick = 0; tick < 100; ++tick) {
                  const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
                  for (int i = 0; i < kFailing / 100; ++i)
                    on_download_state(spread + tick * (kFailing / 100) + i, failed);
                  std::this_thread::sleep_until(next);
                }
              }));
  const int burst = add_tasks(kFailing);
  const auto burst_start = std::chrono::steady_clock::now();
  double burst_ms = 0;
  std::printf(
      "longest UI-thread stall with 2000 transfers failing at once: %.1f ms (goal < 50)", longest_ui_stall_ms([&] {
        for (int i = 0; i < kFailing; ++i) on_download_state(burst + i, failed);
        burst_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - burst_start).count();
      }));
  std::printf(", the 2000 changes took %.0f ms on their thread\n", burst_ms);
  app::release_process_objects();
  window.reset();
  toolkit::install_backend(nullptr);
  return 0;
}
