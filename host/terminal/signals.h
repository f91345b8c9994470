// The terminal host's signals: handlers that only set a flag and write a
// byte to a pipe (which wakes the host's one poll), but for those that must
// give the terminal back at once (a crash, a second terminating signal
// while the host is stuck), which restore with tty::restoreTerminal(), the
// one copy of the bytes and settings that give it back (tty.h).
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

#include <signal.h>

namespace host::terminal::signals {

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

// Made by tty's takeTerminal() and restoreTerminal(), for the terminal
// changes hands whole (tty.h): while one of these lives, every signal but
// those of a fault waits, to be answered once it is gone. (A fault cannot
// wait; its handler gives the terminal back anyway.) Safe in a signal
// handler.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
};

// Requests from the handlers, answered by the host: the terminating
// signal that came (0: none; it stays set), and Ctrl-Z, a resize and a
// continue after a stop (each cleared by taking it).
int terminating();
bool takeSuspend();
bool takeResize();
bool takeContinue();

// Called by the host for Ctrl-Z, once the terminal is given back; stops
// the process as SIGTSTP's default action does and returns true when
// continued, false at once when the stop was not made (the system discards
// it for a process group that no shell watches over).
bool stopHere();

// Called by the host to end by sig, once the terminal is given back and
// the handlers uninstalled: raises sig with its default action, unblocked;
// where the caller ignores sig, exits with status 128 + sig instead.
[[noreturn]] void endBy(int sig);

}  // namespace host::terminal::signals
