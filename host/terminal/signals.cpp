#include "host/terminal/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/terminal/tty.h"

namespace host::terminal::signals {

namespace {

// Only what a handler may touch: flags, the pipe (and tty's prepared
// restore).
volatile sig_atomic_t gTerminate = 0;  // a terminating signal, by number
volatile sig_atomic_t gSuspend = 0;    // Ctrl-Z
volatile sig_atomic_t gResized = 0;    // SIGWINCH
volatile sig_atomic_t gContinued = 0;  // SIGCONT
int gWakeRead = -1, gWakeWrite = -1;

struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG] = {};

void wake() {
    const int saved = errno;
    if (gWakeWrite >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &b, 1);
    }
    errno = saved;
}

extern "C" void onTerminate(int sig) {
    if (gTerminate) {
        // A second one while the first still waits for the host: the host is
        // stuck somewhere, so give the terminal back here and end.
        tty::restoreTerminal();
        ::signal(sig, SIG_DFL);
        ::raise(sig);  // blocked until this handler returns, then ends us
        return;
    }
    gTerminate = sig;
    wake();
}
extern "C" void onSuspend(int) { gSuspend = 1; wake(); }
extern "C" void onResize(int) { gResized = 1; wake(); }
extern "C" void onContinue(int) { gContinued = 1; wake(); }
extern "C" void onFault(int sig) {
    tty::restoreTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Whose default action ends the process, asynchronous: answered in the
// host's wait. Real-time signals are added at install.
constexpr int kTerminating[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
// Those of a fault: the process cannot go on, so they restore at once.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

void installOne(int sig, void (*handler)(int), int flags, bool onlyOverDefault) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) return;
    // A signal the caller chose to ignore (nohup, a background job), or one
    // someone already handles, stays as it is.
    if (onlyOverDefault && ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sa.sa_handler = handler;
    if (::sigaction(sig, &sa, &gPrevious[sig]) == 0) gInstalled[sig] = true;
}

}  // namespace

// Every signal but those of a fault waits while it lives: the terminal
// changes hands whole.
HeldSignals::HeldSignals() {
    sigset_t all;
    sigfillset(&all);
    for (int sig : kFaults) sigdelset(&all, sig);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool install() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
    gTerminate = 0;
    gSuspend = 0;
    gResized = 0;
    gContinued = 0;
    for (int sig : kTerminating) installOne(sig, onTerminate, SA_RESTART, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installOne(sig, onTerminate, SA_RESTART, true);
    installOne(SIGTSTP, onSuspend, SA_RESTART, true);
    installOne(SIGWINCH, onResize, SA_RESTART, false);
    installOne(SIGCONT, onContinue, SA_RESTART, false);
    for (int sig : kFaults) installOne(sig, onFault, SA_RESETHAND | SA_NODEFER, false);
    return true;
}

void uninstall() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (gInstalled[sig]) {
            gInstalled[sig] = false;
            ::sigaction(sig, &gPrevious[sig], nullptr);
        }
    if (gWakeWrite >= 0) {
        ::close(gWakeWrite);
        ::close(gWakeRead);
        gWakeWrite = gWakeRead = -1;
    }
}

int wakeFd() { return gWakeRead; }

void drainWake() {
    if (gWakeRead < 0) return;
    char drain[64];
    while (::read(gWakeRead, drain, sizeof drain) > 0) {
    }
}

int terminating() { return gTerminate; }

bool takeSuspend() {
    if (!gSuspend) return false;
    gSuspend = 0;
    return true;
}

bool takeResize() {
    if (!gResized) return false;
    gResized = 0;
    return true;
}

bool takeContinue() {
    if (!gContinued) return false;
    gContinued = 0;
    return true;
}

bool stopHere() {
    struct sigaction mine {}, dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    gContinued = 0;
    ::sigaction(SIGTSTP, &dfl, &mine);
    ::raise(SIGTSTP);  // stops here until continued, if it stops at all
    ::sigaction(SIGTSTP, &mine, nullptr);
    // Only a stop ends in SIGCONT; its handler ran before raise returned.
    const bool stopped = gContinued != 0;
    gContinued = 0;  // the caller repaints anyway
    return stopped;
}

void endBy(int sig) {
    // One the caller ignores (a hang-up under nohup, found by a read) ends
    // with its status, not by it.
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_IGN)
        ::_exit(128 + sig);
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // only if the signal did not end us
}

}  // namespace host::terminal::signals
