#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as a close of its window does.
//
// The handler only writes one byte to a pipe (a self-pipe: nothing else is
// safe inside a signal handler); a socket notifier on the pipe's read end
// hands the request to the UI thread, which runs `on_signal` there, so the
// exit routines run as they do for a close. A second of these signals while
// the first is being handled ends the process at once, by that signal. A
// signal that was ignored when the program started (nohup) stays ignored.
//
// UI thread, once per process, after the QApplication exists.

namespace quill::app {

// False when the pipe or the notifier cannot be made; the signals then keep
// their default action.
bool install_termination_signals(void (*on_signal)());

}  // namespace quill::app
