#pragma once
// SIGTERM (a desktop session's end), SIGINT (Ctrl-C in the terminal) and
// SIGHUP (the terminal closed) ask the window to close, and the program then
// ends as after the window manager's close. The handler only stores to a
// flag the frame loop reads. A second of them, once one came, ends the
// process at once by that signal's default action. A signal the process was
// started with ignored (nohup, a shell's background job) stays ignored.
#include <csignal>

namespace trelmar {

// Installs the handlers: once, before any thread starts.
void install_end_signals();

// Whether one of the signals came since the handlers were installed.
bool end_signal_came();

// The three signals. Threads the program starts have them blocked, so they
// reach the main thread and never cut a background thread's wait short (a
// poll of a device read would fail with EINTR): see threads.hpp.
sigset_t end_signal_set();

}  // namespace trelmar
