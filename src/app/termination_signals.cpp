/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of one routine on the UI thread. Each handler writes
 * its signal number as one byte into a non-blocking pipe, and a socket notifier on the read end,
 * owned by the application, empties the pipe and calls the stored routine.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace quill::app {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signal_pipe[2] = {-1, -1};
std::atomic<int> signals_received{0};
void (*signal_routine)() = nullptr;

void on_termination_signal(int number) {
  // fetch_add returns the count before this signal, so only the first one writes to the pipe.
  if (signals_received.fetch_add(1) > 0) {
    // The exit is under way and did not finish: end now, by this signal.
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  // write may change errno under the interrupted code, so it is put back.
  const int saved = errno;
  const char byte = static_cast<char>(number);
  (void)!::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool install_termination_signals(void (*on_signal)()) {
  if (signal_pipe[0] >= 0 || QCoreApplication::instance() == nullptr) return false;
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  signal_routine = on_signal;
  // Lives until the process ends.
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    // The read end is non-blocking, so this stops once the pipe is empty, and signals that arrive
    // together run the routine once.
    while (::read(signal_pipe[0], &byte, 1) > 0) {
    }
    if (signal_routine != nullptr) signal_routine();
  });
  for (const int number : kSignals) {
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &on_termination_signal;
    sigemptyset(&action.sa_mask);
    // While one of these handlers runs, the other two signals wait.
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
  return true;
}

}  // namespace quill::app
