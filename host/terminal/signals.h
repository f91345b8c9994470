// The terminal host's signals: handlers that only set a flag and write a
// byte to a pipe (which wakes the host's one poll), and the one copy of the
// bytes and settings that give the terminal back, used by the handlers
// that must restore at once (a crash, a second terminating signal while
// the host is stuck) and by every ordinary way out alike.
//
// Every signal whose default action ends the process is caught, so that
// the terminal is restored before the process ends by that same signal
// (its default action raised again: the status a shell sees is unchanged).
// A signal that was ignored (nohup, a background job) or handled when the
// host started is left as it was. The asynchronous ones (Ctrl-C, SIGTERM,
// SIGHUP, SIGUSR1, a real-time signal...) are answered by the host in its
// wait; the synchronous ones of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS, SIGTRAP) restore in the handler, with system calls that
// are safe there.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace host::terminal::signals {

// Called by the host at start, before the terminal is touched and while no
// handler is installed; keeps the bytes that undo the takeover (sent to
// outFd) and the settings to put back (on inFd), however long.
void prepareRestore(int inFd, int outFd, const termios& saved, std::string_view leaveBytes);

// Called by the host at start;
// makes the wake pipe and installs the handlers. False without a pipe.
bool install();

// Called by the host's finish; puts back the previous handlers and
// closes the pipe.
void uninstall();

// The read end of the wake pipe (-1 when not installed): readable when a
// signal came. drainWake() empties it.
int wakeFd();
void drainWake();

// The terminal changes hands whole: while either of these runs, every
// signal but those of a fault waits, so that no signal ends the process
// with the terminal half taken or half given back, however many come and
// in whatever order. A terminal that takes no output holds them as long.

// Called by the host to take the terminal over (at start, after a stop):
// the settings raw (on inFd, output drained first, typed keys kept), then
// enterBytes (to outFd); from then on the terminal is active.
void takeTerminal(const termios& raw, std::string_view enterBytes);

// Whether the terminal is taken over: from takeTerminal() to
// restoreTerminal().
bool active();

// Gives the terminal back: the prepared bytes, then the saved settings,
// dropping unread input. Only the first call after takeTerminal() does
// anything. Safe in a signal handler.
void restoreTerminal();

// Requests from the handlers, answered by the host: the terminating
// signal that came (0: none; it stays set), and Ctrl-Z, a resize and a
// continue after a stop (each cleared by taking it).
int terminating();
bool takeSuspend();
bool takeResize();
bool takeContinue();

// Called by the host for Ctrl-Z, before it gives the terminal back;
// false where no shell can take the terminal meanwhile: the process group
// is the session leader's, as when a terminal runs the program itself
// (`xterm -e gobbla`, a desktop entry), and the system discards its stop.
bool canStop();

// Called by the host for Ctrl-Z, once the terminal is given back; stops
// the process as SIGTSTP's default action does and returns true when
// continued, false at once when the stop was not made (the system discards
// it for a process group that no shell watches over).
bool stopHere();

// Called by the host to end by sig, once the terminal is given back and
// the handlers uninstalled: raises sig with its default action, unblocked;
// where the caller ignores sig, exits with status 128 + sig instead.
[[noreturn]] void endBy(int sig);

// Writes all of data to fd, waiting where the terminal is slow; gives up
// when the terminal is gone. Safe in a signal handler.
void writeAll(int fd, const char* data, std::size_t length);

}  // namespace host::terminal::signals
