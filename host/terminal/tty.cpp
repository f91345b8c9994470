#include "host/terminal/tty.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/keyboard/key_decoder.h"
#include "host/terminal/signals.h"

namespace host::terminal::tty {

namespace {

// Only what a signal handler may touch: the flag, the prepared restore.
volatile sig_atomic_t gActive = 0;
int gInFd = -1, gOutFd = -1;
termios gSaved;
char* gLeave = nullptr;  // allocated before any handler may read it
std::size_t gLeaveLength = 0;
// The start's size as the bytes that ask for it, sent by the restore once
// the terminal was asked to grow.
volatile sig_atomic_t gGrown = 0;
char gSizeBack[32];
std::size_t gSizeBackLength = 0;

// Writes all of data to fd, waiting where the terminal is slow; gives up
// when the terminal is gone. Safe in a signal handler.
void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // the terminal is gone; nothing more to do
        }
    }
}

}  // namespace

termios rawFrom(const termios& saved) {
    termios raw = saved;
    // Bytes as they come, no echo; Ctrl-C, Ctrl-Z and Ctrl-\ stay signals.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    // Output as sent: a line feed moves down and nothing else.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

std::string takeOverBytes(const TerminalEntry& entry) {
    return entry.enterCa + entry.pushTitle + entry.keypadOn + entry.enableAcs;
}

std::string giveBackBytes(const TerminalEntry& entry) {
    const screen::Capabilities& c = entry.screen;
    std::string s = entry.keypadOff + c.reset + entry.origPair + c.cursorOn;
    if (entry.enterCa.empty()) s += c.clear;  // no alternate screen: do not leave the game behind
    return s + entry.exitCa + entry.popTitle;
}

void prepareRestore(int inFd, int outFd, const termios& saved, std::string_view leaveBytes) {
    delete[] gLeave;
    gLeave = new char[leaveBytes.size()];
    std::memcpy(gLeave, leaveBytes.data(), leaveBytes.size());
    gLeaveLength = leaveBytes.size();
    gSaved = saved;
    gInFd = inFd;
    gOutFd = outFd;
    gGrown = 0;
    gSizeBackLength = 0;  // none until prepareSizeBack()
}

void prepareSizeBack(int rows, int cols) {
    const int n = std::snprintf(gSizeBack, sizeof gSizeBack, "\033[8;%d;%dt", rows, cols);
    gSizeBackLength = n > 0 && static_cast<std::size_t>(n) < sizeof gSizeBack ? static_cast<std::size_t>(n) : 0;
    gGrown = 0;
}

void growTo(int rows, int cols) {
    char ask[32];
    const int n = std::snprintf(ask, sizeof ask, "\033[8;%d;%dt", rows, cols);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof ask || gSizeBackLength == 0) return;
    const signals::HeldSignals held;
    gGrown = 1;  // first: a way out from here on gives the size back
    writeAll(gOutFd, ask, static_cast<std::size_t>(n));
}

bool sharesItsWindow(const char* tmux, const char* sty, const char* term) {
    const auto set = [](const char* v) { return v && v[0] != '\0'; };
    const std::string_view t = term ? term : "";
    return set(tmux) || set(sty) || t.starts_with("screen") || t.starts_with("tmux");
}

void takeTerminal(const termios& raw, std::string_view enterBytes) {
    const signals::HeldSignals held;
    gActive = 1;  // a fault from here on gives the terminal back
    ::tcsetattr(gInFd, TCSADRAIN, &raw);
    writeAll(gOutFd, enterBytes.data(), enterBytes.size());
}

bool active() { return gActive != 0; }

// Async-signal-safe: pthread_sigmask(3), write(2) and tcsetattr(3) only.
// The flag is cleared only once the terminal is back: a signal that comes
// meanwhile waits, and its handler then finds nothing left to do.
void restoreTerminal() {
    const signals::HeldSignals held;
    if (!gActive) return;
    writeAll(gOutFd, gLeave, gLeaveLength);
    if (gGrown) {
        writeAll(gOutFd, gSizeBack, gSizeBackLength);
        gGrown = 0;
    }
    ::tcsetattr(gInFd, TCSAFLUSH, &gSaved);
    gActive = 0;
}

void resume(const termios& raw, std::string_view keypadOn) {
    ::tcsetattr(gInFd, TCSADRAIN, &raw);
    writeAll(gOutFd, keypadOn.data(), keypadOn.size());
}

void writeFrame(std::string& bytes) {
    if (bytes.empty()) return;
    writeAll(gOutFd, bytes.data(), bytes.size());
    bytes.clear();
}

bool canStop() { return ::getpgrp() != ::getsid(0); }

bool holdForKey(const std::function<void()>& answer) {
    for (;;) {
        answer();
        pollfd fds[2] = {{gInFd, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0) continue;
        if (fds[1].revents & POLLIN) signals::drainWake();
        if (fds[0].revents & POLLIN) break;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
    // The key, and whatever of its sequence follows within the Esc delay,
    // dropped.
    unsigned char dropped[256];
    pollfd more{gInFd, POLLIN, 0};
    do {
        if (::read(gInFd, dropped, sizeof dropped) == 0) return false;
    } while (::poll(&more, 1, static_cast<int>(keyboard::kEscapeDelayMs)) > 0);
    return true;
}

void keyBeforeClosing(std::string_view prompt) {
    termios raw = rawFrom(gSaved);
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);  // Ctrl-C closes too, as a key
    if (::tcsetattr(gInFd, TCSADRAIN, &raw) != 0) return;
    writeAll(gOutFd, prompt.data(), prompt.size());
    for (;;) {
        pollfd p{gInFd, POLLIN, 0};
        const int n = ::poll(&p, 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !(p.revents & POLLIN)) break;  // the terminal is gone
        unsigned char key;
        if (::read(gInFd, &key, 1) != 1 && errno == EINTR) continue;
        writeAll(gOutFd, "\r\n", 2);
        break;
    }
    ::tcsetattr(gInFd, TCSAFLUSH, &gSaved);
}

}  // namespace host::terminal::tty
