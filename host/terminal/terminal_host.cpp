#include "host/terminal/terminal_host.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cwchar>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "host/keyboard/key_decoder.h"
#include "host/screen/compositor.h"
#include "host/screen/glyphs.h"
#include "host/screen/screen_writer.h"
#include "host/terminal/signals.h"
#include "host/terminal/terminfo.h"
#include "host/terminal/tty.h"
#include "host/sound/tone_player.h"

namespace host::terminal {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// What the too-small notice asks of the player.
constexpr const char* kPlea = "Enlarge the terminal; Ctrl-C leaves";
// On the status row while Ctrl-Z holds the game where it cannot stop.
constexpr const char* kHeld = "Paused: a key goes on, Ctrl-C leaves";
// Below the score, in a terminal that closes when the game ends.
constexpr const char* kClosing = "Press any key to close";
// How long a terminal asked to grow has before the notice shows: a
// terminal answers in a few milliseconds, a window manager in some more.
constexpr auto kGrowWait = std::chrono::milliseconds(500);

// Nothing presented yet: an empty console, so that a wait before the first
// present has a window to measure against.
const device::ConsoleModel kNothingPresented{};

}  // namespace

struct TerminalHost::Impl {
    int in = -1, out = -1;
    terminal::TerminalEntry entry;
    std::optional<screen::ScreenWriter> writer;
    termios raw{};
    bool utf8 = false;
    bool started = false;

    const device::ConsoleModel* device = &kNothingPresented;

    // The terminal's size, read at start and after a resize or a continue.
    int rows = 0, cols = 0;
    std::string status;             // for the last row, outside the window
    bool held = false;              // Ctrl-Z holds the game here
    screen::Composition composition;
    bool lost = true;               // a resize or a continue: paint again
    std::string bytes;              // one frame's output
    // No wait has polled the terminal for a while (at start, after a
    // tone): the next key check looks for itself.
    bool unpolled = true;

    keyboard::KeyQueue keys;
    sound::TonePlayer tones;
    bool muted = false;
    bool monochrome = false;

    // Growing the terminal to fit: allowed (setGrow), possible here (not
    // in tmux or screen, a size known at start), the size last asked for
    // (asked again only for another), and until when the notice waits.
    bool mayGrow = true;
    bool grows = false;
    int askedRows = 0, askedCols = 0;
    std::optional<Clock::time_point> growUntil;
    bool tookOver = false;  // start() took the terminal over

    void (*afterFinish)() = nullptr;
    bool afterFinishDue = false;  // the terminal was taken over

    // ---- Start and finish ----

    std::string start(int inFd, int outFd) {
        in = inFd;
        out = outFd;
        if (const std::string why = terminal::loadTerminfo(out, monochrome, entry); !why.empty()) return why;
        termios saved{};
        if (::tcgetattr(in, &saved) != 0) return "cannot read the terminal's settings";

        std::setlocale(LC_ALL, "");
        utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
        writer.emplace(entry.screen, screen::glyphTable(utf8, entry.acs, [](char32_t cp) { return ::wcwidth(static_cast<wchar_t>(cp)) == 1; }));

        tty::prepareRestore(in, out, saved, tty::giveBackBytes(entry));
        raw = tty::rawFrom(saved);
        winsize ws{};
        grows = mayGrow && !tty::sharesItsWindow(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM")) &&
                ::ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
        if (grows) tty::prepareSizeBack(ws.ws_row, ws.ws_col);

        if (!terminal::signals::install()) return "cannot make a pipe";
        started = true;
        tookOver = true;
        enter();
        measure();
        afterFinishDue = true;
        return {};
    }

    // Takes the terminal over: raw keys, alternate screen, keypad mode, the
    // line drawing set, and the user's title kept for the way out.
    void enter() {
        // Keys typed ahead are kept for the game; the way out drops the
        // game's unread ones instead, so that they do not spill into the shell.
        tty::takeTerminal(raw, tty::takeOverBytes(entry));
        writer->forget();
        lost = true;
        // Given back its size on the way out: asked again if still too small.
        askedRows = askedCols = 0;
        growUntil.reset();
    }

    void finish() {
        if (!started) return;
        started = false;
        tty::restoreTerminal();
        terminal::signals::uninstall();
        tones.close();
        if (afterFinishDue) {
            afterFinishDue = false;
            if (afterFinish) afterFinish();
        }
    }

    // ---- Signals, answered outside the handlers ----

    // The flags alone: no system call unless one of them is set.
    void service() {
        if (const int sig = terminal::signals::terminating()) die(sig);
        if (terminal::signals::takeSuspend()) suspend();
        if (terminal::signals::takeContinue() && tty::active()) {
            // Stopped by something other than Ctrl-Z: the shell may have set
            // its own modes meanwhile.
            tty::resume(raw, entry.keypadOn);
            writer->forget();
            lost = true;
            measure();
        }
        if (terminal::signals::takeResize()) measure();
    }

    [[noreturn]] void die(int sig) {
        finish();
        terminal::signals::endBy(sig);
    }

    void suspend() {
        if (!tty::active() || held) return;
        if (tty::canStop()) {
            tty::restoreTerminal();
            const bool stopped = terminal::signals::stopHere();
            enter();
            measure();
            if (stopped) return;
        }
        hold();
    }

    // Ctrl-Z where no shell could take the terminal meanwhile: the game is
    // held here instead, its picture kept and a notice on the status row,
    // until a key, which the game never sees (nor the rest of its
    // sequence). Like the too-small notice, this holds the host, not the
    // game; signals are answered meanwhile, Ctrl-C included.
    void hold() {
        held = true;
        if (!tty::holdForKey([this] {
                service();
                paint();
            }))
            hangUp();
        held = false;
        paint();
    }

    // The terminal went away: end as its hang-up signal would.
    [[noreturn]] void hangUp() { die(SIGHUP); }

    // ---- Size and painting ----

    void measure() {
        winsize ws{};
        int r = entry.rows, c = entry.cols;
        if (::ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            r = ws.ws_row;
            c = ws.ws_col;
        }
        if (r != rows || c != cols) {
            rows = r;
            cols = c;
            lost = true;  // the writer starts afresh at the new size
        }
    }

    // The terminal too small for the window: asked once for the size that
    // fits, each dimension only as large as the window needs and never
    // smaller than it is.
    void grow() {
        if (!grows || !tty::active()) return;
        const device::Rect& w = device->window();
        const int r = std::max(rows, w.height()), c = std::max(cols, w.width());
        if (r == askedRows && c == askedCols) return;
        askedRows = r;
        askedCols = c;
        tty::growTo(r, c);
        growUntil = Clock::now() + kGrowWait;
    }

    bool fits() const {
        const device::Rect& w = device->window();
        return w.width() <= cols && w.height() <= rows;
    }

    // The frame, or the too-small notice: composed, then written in one
    // write of only what changed, none when nothing did. The terminal never
    // shows half of one.
    void paint() {
        if (!tty::active()) return;
        screen::compose(*device, screen::Target(rows, cols, held ? kHeld : status, utf8, kPlea), composition);
        writer->write(composition.frame(), bytes);
        lost = false;
        tty::writeFrame(bytes);
    }

    // ---- Keys and waiting ----

    // One read, after poll has reported a byte (or the end of the terminal).
    void readKeys() {
        unsigned char buffer[256];
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n > 0) {
            keys.feed(std::span<const unsigned char>(buffer, static_cast<std::size_t>(n)), nowMs());
            keys.settle(nowMs());
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            hangUp();
        }
    }

    // Waits until the terminal is large enough for the window, and then
    // until `until` has passed or, with forKey, a key byte is ready. One
    // poll waits for all of it: a key byte, a signal, the time. The frame
    // was painted when the device was presented; it is painted again only
    // after a resize or a continue, and the notice while it stands.
    void wait(std::optional<Clock::time_point> until, bool forKey) {
        for (;;) {
            service();
            keys.settle(nowMs());
            const bool ok = fits();
            if (!ok) grow();
            const Clock::time_point now = Clock::now();
            // Asked to grow: the notice waits a moment for the terminal.
            const bool growing = !ok && growUntil && now < *growUntil;
            if (!growing && (!ok || lost || composition.notice())) paint();
            if (ok) {
                if (forKey && !keys.empty()) return;
                if (!forKey && (!until || now >= *until)) return;
            }
            std::int64_t timeout = -1;
            if (ok && until) {
                // Rounded up: a pause never ends early.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now);
                timeout = std::max<std::int64_t>(0, left.count());
            }
            if (growing) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*growUntil - now);
                timeout = std::max<std::int64_t>(0, left.count());
            }
            if (const auto d = keys.deadline()) {
                const std::int64_t left = std::max<std::int64_t>(0, *d - nowMs());
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
            pollfd fds[2] = {{in, POLLIN, 0}, {terminal::signals::wakeFd(), POLLIN, 0}};
            const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1,
                                 static_cast<int>(std::min<std::int64_t>(timeout, 1 << 30)));
            unpolled = false;
            if (n <= 0) continue;
            if (fds[1].revents & POLLIN) terminal::signals::drainWake();
            if (fds[0].revents & POLLIN) readKeys();
            else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hangUp();
        }
    }
};

TerminalHost::TerminalHost() : impl_(std::make_unique<Impl>()) {}

TerminalHost::~TerminalHost() { finish(); }

std::string TerminalHost::start(int in, int out) { return impl_->start(in, out); }

void TerminalHost::finish() { impl_->finish(); }

void TerminalHost::setAfterFinish(void (*fn)()) { impl_->afterFinish = fn; }

void TerminalHost::setMuted(bool muted) { impl_->muted = muted; }

void TerminalHost::setMonochrome(bool monochrome) { impl_->monochrome = monochrome; }

void TerminalHost::setGrow(bool grow) { impl_->mayGrow = grow; }

void TerminalHost::keepScoreUntilKey() {
    if (!impl_->tookOver || tty::active() || tty::canStop()) return;
    tty::keyBeforeClosing(kClosing);
}

void TerminalHost::setStatusLine(std::string text) {
    impl_->status = std::move(text);
    if (tty::active() && impl_->fits()) impl_->paint();
}

void TerminalHost::present(const device::ConsoleModel& device) {
    impl_->device = &device;
    if (!tty::active()) return;
    impl_->service();
    // While the terminal is too small, the next wait shows the notice and
    // holds the game; a frame that is replaced before anything waits (the
    // console's first size, before the game sets its own) is never shown.
    if (impl_->fits()) impl_->paint();
}

bool TerminalHost::keyWaiting() {
    // The bytes that came during the last wait were read by it, and a byte
    // that comes in the moment between two waits is read by the next one;
    // only after a long time without a wait (a tune) is the terminal asked.
    Impl& h = *impl_;
    h.service();
    if (h.unpolled && h.started) {
        h.unpolled = false;
        pollfd p{h.in, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            if (p.revents & POLLIN) h.readKeys();
            else h.hangUp();
        }
    }
    h.keys.settle(nowMs());
    return !h.keys.empty();
}

int TerminalHost::readKey(bool) {
    impl_->wait(std::nullopt, true);
    const int b = impl_->keys.front();
    impl_->keys.pop();
    return b;
}

void TerminalHost::pause(unsigned long ms) {
    impl_->wait(Clock::now() + std::chrono::milliseconds(ms), false);
}

void TerminalHost::tone(unsigned long hz, unsigned long ms) {
    impl_->wait(std::nullopt, false);  // only while the terminal is too small
    if (impl_->muted) {
        // As long as the tone, and the terminal heard meanwhile.
        pause(ms);
        return;
    }
    impl_->tones.play(hz, ms);
    impl_->unpolled = true;
    impl_->service();
}

}  // namespace host::terminal
