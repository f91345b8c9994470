#include "console/host/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/host/key_decoder.h"
#include "console/host/tone_player.h"

namespace ic::host {

namespace {

// ---- What the signal handlers share with the host -------------------------
// Only what a handler may touch: flags, the pipe that wakes the host's
// waits, and the prepared bytes and settings that give the terminal back.

volatile sig_atomic_t gActive = 0;      // the terminal is taken over
volatile sig_atomic_t gTerminate = 0;   // a terminating signal, by number
volatile sig_atomic_t gSuspend = 0;     // Ctrl-Z
volatile sig_atomic_t gResized = 0;     // SIGWINCH
volatile sig_atomic_t gContinued = 0;   // SIGCONT
int gWakeWrite = -1;
termios gSavedTermios;
char gLeave[1024];
std::size_t gLeaveLength = 0;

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

void wake() {
    const int saved = errno;
    if (gWakeWrite >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &b, 1);
    }
    errno = saved;
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void leaveFromHandler() {
    if (!gActive) return;
    gActive = 0;
    writeAll(STDOUT_FILENO, gLeave, gLeaveLength);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTermios);
}

extern "C" void onTerminate(int sig) {
    if (gTerminate) {
        // A second one while the first still waits for the host: the host is
        // stuck somewhere, so give the terminal back here and end.
        leaveFromHandler();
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
extern "C" void onCrash(int sig) {
    leaveFromHandler();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashing[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// ---- Terminal capabilities -------------------------------------------------

struct Caps {
    std::string enterCa, exitCa;          // alternate screen
    std::string keypadOn, keypadOff;      // keypad transmit mode
    std::string cursorOff, cursorOn;
    std::string reset, origPair, clear, bellSound;
    std::string acsOn, acsOff, acsChars;  // line drawing set
    std::string titleBegin, titleEnd;     // empty: the terminal shows no title
    std::string fg[16], bg[16];           // by console colour code
    bool boldForBright = false;           // 8-colour terminals
    std::string bold;
    bool skipLastCell = false;            // writing there would scroll
    int rows = 24, cols = 80;             // terminfo's idea, if ioctl fails
};

// Defined at the end of this file, where terminfo's header is included: it
// defines a macro for every capability name (bell, lines, columns...).
std::string loadCaps(Caps& caps);
std::string moveTo(int row, int col);

// Console colour bit 0 is blue, bit 2 red; ANSI has them the other way.
constexpr int toAnsi(int c) { return (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1); }

// Terminal families known to take the xterm title sequence and title stack.
bool takesTitles(std::string_view term) {
    constexpr std::string_view kFamilies[] = {
        "xterm", "rxvt", "screen", "tmux", "alacritty", "kitty", "foot", "st-",
        "gnome", "konsole", "vte", "putty", "wezterm", "iterm", "contour", "ghostty"};
    for (std::string_view f : kFamilies)
        if (term.substr(0, f.size()) == f) return true;
    return term == "st";
}

// ---- Glyphs ------------------------------------------------------------------

// Where the locale cannot show the code page 437 picture: line drawing from
// the terminal's alternate set, ASCII look-alikes for the rest. The tables
// start at 0xB3 (box drawing, as VT100 line-drawing letters), at 0x80
// (accented letters) and at 0xE0 (Greek letters and signs).
constexpr char kBoxAsAcs[] = "xuuukkuxkjjjk" "mvwtqnttmlvwtqnv" "vwwmmllnnjl";
constexpr char kLettersAsAscii[] = "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--24!<>";
constexpr char kSymbolsAsAscii[] = "aBGpSsutFTOd8fen" "=+><()/~o..vn2# ";  // from 0xE0

std::string standIn(unsigned char b, const Caps& caps) {
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    // acsc pairs each VT100 letter with what the terminal wants sent for it.
    auto acs = [&](char letter, char plain) {
        if (!caps.acsOn.empty())
            for (std::size_t i = 0; i + 1 < caps.acsChars.size(); i += 2)
                if (caps.acsChars[i] == letter) return caps.acsOn + caps.acsChars[i + 1] + caps.acsOff;
        return std::string(1, plain);
    };
    if (b >= 0xB3 && b <= 0xDA) {
        const char letter = kBoxAsAcs[b - 0xB3];
        return acs(letter, letter == 'x' ? '|' : letter == 'q' ? '-' : '+');
    }
    // The solid block is no VT100 line-drawing character: terminals that
    // claim it in their alternate set do not all draw it, so walls are '#'.
    if (b >= 0xDB && b <= 0xDF) return "#";
    if (b >= 0xB0 && b <= 0xB2) return acs('a', '#');        // shades
    if (b >= 0xE0) return std::string(1, kSymbolsAsAscii[b - 0xE0]);
    if (b >= 0x80) return std::string(1, kLettersAsAscii[b - 0x80]);  // to 0xAF
    switch (b) {
    case 0x01: return "@";  // the smileys: letters that read as faces
    case 0x02: return "G";
    case 0x10: case 0x1A: return ">";
    case 0x11: case 0x1B: return "<";
    case 0x18: case 0x1E: return "^";
    case 0x19: case 0x1F: return "v";
    case 0x12: case 0x17: return "|";
    case 0x1D: return "-";
    case 0x16: return "_";
    case 0x13: return "!";
    case 0x07: case 0x08: case 0x09: case 0x0A: return "o";
    case 0x7F: return "^";
    case 0x00: return " ";
    default: return "*";
    }
}

using Clock = std::chrono::steady_clock;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               Clock::now().time_since_epoch())
        .count();
}

constexpr std::uint16_t kUnknown = 0xFFFF;  // a cell the terminal may show anyhow
constexpr std::uint16_t kNoticeAttr = 0x07;

}  // namespace

struct TerminalHost::Impl {
    // The device as last presented; an empty console until then.
    const ConsoleModel* device = &kNothingPresented;
    const ConsoleModel& model() const { return *device; }
    static inline const ConsoleModel kNothingPresented{};
    Caps caps;
    std::string glyph[256];
    termios raw{};
    struct sigaction previous[NSIG] = {};
    bool installed[NSIG] = {};
    bool utf8 = false;
    int wakeRead = -1;
    bool pushedTitle = false;

    // What the terminal shows now, cell by cell, and the state of its pen.
    int rows = 0, cols = 0;
    std::vector<Cell> shown;
    bool shownValid = false;
    int penRow = -1, penCol = -1;  // -1: unknown
    int penAttr = -1;
    int cursorShown = -1;          // -1 unknown, 0 hidden, 1 visible
    std::string titleShown;        // the device title the terminal shows
    unsigned long bellsRung = 0;   // the device's bells already sounded
    bool noticeShown = false;      // the too-small notice stands
    std::string out;

    KeyQueue keys;
    TonePlayer tones;

    void (*afterFinish)() = nullptr;
    bool afterFinishDue = false;  // the terminal was taken over

    // ---- Start and finish ----

    std::string start() {
        if (const std::string why = loadCaps(caps); !why.empty()) return why;
        if (::tcgetattr(STDIN_FILENO, &gSavedTermios) != 0)
            return "cannot read the terminal's settings";

        std::setlocale(LC_ALL, "");
        utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const char32_t cp = cp437Shown(b);
            // Every glyph must take one cell, or the picture would shear.
            if (utf8 && ::wcwidth(static_cast<wchar_t>(cp)) == 1) {
                glyph[b].clear();
                appendUtf8(glyph[b], cp);
            } else {
                glyph[b] = standIn(byte, caps);
            }
        }

        const char* term = std::getenv("TERM");
        if (term && takesTitles(term)) {
            if (caps.titleBegin.empty()) {
                caps.titleBegin = "\033]0;";
                caps.titleEnd = "\007";
            }
            // The title stack keeps the user's title; xterm's entry already
            // pushes it with the alternate screen.
            pushedTitle = caps.enterCa.find("\033[22;") == std::string::npos;
        } else {
            caps.titleBegin.clear();
        }

        std::string leave = caps.keypadOff + caps.reset + caps.origPair + caps.cursorOn;
        if (caps.enterCa.empty())
            leave += caps.clear;  // no alternate screen: do not leave the game behind
        leave += caps.exitCa;
        if (pushedTitle) leave += "\033[23;0t";
        if (leave.size() > sizeof gLeave) return "the terminal's reset sequence is too long";
        std::memcpy(gLeave, leave.data(), leave.size());
        gLeaveLength = leave.size();

        raw = gSavedTermios;
        // Bytes as they come, no echo; Ctrl-C, Ctrl-Z and Ctrl-\ stay signals.
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                              IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
        raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;

        int pipeFds[2];
        if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) return "cannot make a pipe";
        wakeRead = pipeFds[0];
        gWakeWrite = pipeFds[1];
        installHandlers();

        enter();
        afterFinishDue = true;
        return {};
    }

    void installHandlers() {
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        auto install = [&](int sig, void (*handler)(int), bool respectIgnore) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            // A signal the caller chose to ignore (nohup, a background job)
            // stays ignored.
            if (respectIgnore && old.sa_handler == SIG_IGN) return;
            sa.sa_handler = handler;
            if (::sigaction(sig, &sa, &previous[sig]) == 0) installed[sig] = true;
        };
        for (int sig : kTerminating) install(sig, onTerminate, true);
        install(SIGTSTP, onSuspend, true);
        install(SIGWINCH, onResize, false);
        install(SIGCONT, onContinue, false);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        for (int sig : kCrashing) install(sig, onCrash, false);
    }

    void uninstallHandlers() {
        for (int sig = 1; sig < NSIG; ++sig)
            if (installed[sig]) {
                installed[sig] = false;
                ::sigaction(sig, &previous[sig], nullptr);
            }
    }

    // Takes the terminal over: raw keys, alternate screen, keypad mode, and
    // the user's title kept on the stack for leave() to bring back.
    void enter() {
        // Keys typed ahead are kept for the game; leave() drops the game's
        // unread ones instead, so that they do not spill into the shell.
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
        std::string s = caps.enterCa;
        if (pushedTitle) s += "\033[22;0t";
        s += caps.keypadOn;
        writeAll(STDOUT_FILENO, s.data(), s.size());
        gActive = 1;
        titleShown.clear();
        forgetScreen();
    }

    // Gives the terminal back; what the crash handler does, outside it.
    void leave() {
        if (!gActive) return;
        gActive = 0;
        writeAll(STDOUT_FILENO, gLeave, gLeaveLength);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTermios);
    }

    void finish() {
        leave();
        uninstallHandlers();
        if (gWakeWrite >= 0) {
            ::close(gWakeWrite);
            ::close(wakeRead);
            gWakeWrite = wakeRead = -1;
        }
        tones.close();
        if (afterFinishDue) {
            afterFinishDue = false;
            if (afterFinish) afterFinish();
        }
    }

    // After a resume or a resize nothing on the terminal can be trusted.
    void forgetScreen() {
        shownValid = false;
        penRow = penCol = penAttr = cursorShown = -1;
    }

    // ---- Signals, handled outside the handlers ----

    void service() {
        if (wakeRead >= 0) {
            char drain[64];
            while (::read(wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (const int sig = gTerminate) die(sig);
        if (gSuspend) {
            gSuspend = 0;
            suspend();
        }
        if (gContinued) {
            // Stopped by something other than Ctrl-Z: the shell may have set
            // its own modes meanwhile.
            gContinued = 0;
            if (gActive) {
                ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
                writeAll(STDOUT_FILENO, caps.keypadOn.data(), caps.keypadOn.size());
                forgetScreen();
                measure();
            }
        }
        if (gResized) {
            gResized = 0;
            measure();
        }
    }

    [[noreturn]] void die(int sig) {
        finish();
        ::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(sig);
        ::_exit(128 + sig);  // only if the signal did not end us
    }

    void suspend() {
        const bool wasActive = gActive;
        leave();
        struct sigaction mine {}, dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGTSTP, &dfl, &mine);
        ::raise(SIGTSTP);  // stops here until fg
        ::sigaction(SIGTSTP, &mine, nullptr);
        gContinued = 0;
        if (wasActive) {
            enter();
            measure();
        }
    }

    // ---- Size and painting ----

    void measure() {
        winsize ws{};
        int r = caps.rows, c = caps.cols;
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            r = ws.ws_row;
            c = ws.ws_col;
        }
        if (r != rows || c != cols) {
            rows = r;
            cols = c;
            forgetScreen();
        }
    }

    bool fits() const {
        const Rect& w = model().window();
        return w.width() <= cols && w.height() <= rows;
    }

    // The frame: the console window centred, the rest of the terminal black.
    void paintFrame() {
        noticeShown = false;
        const Rect& w = model().window();
        const int left = (cols - w.width()) / 2, top = (rows - w.height()) / 2;
        std::vector<Cell> want(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols),
                               Cell{' ', 0x00});
        for (int y = 0; y < w.height(); ++y)
            for (int x = 0; x < w.width(); ++x) {
                Cell c = model().cell(w.left + x, w.top + y);
                c.attr &= 0xFF;
                want[at(top + y, left + x)] = c;
            }
        // The model's desktop-window state (pixel position, show state, full
        // screen) means nothing in a terminal: it is left unshown.
        const int cx = model().cursorX() - w.left, cy = model().cursorY() - w.top;
        const bool cursor = model().cursorVisible() && cx >= 0 && cy >= 0 && cx < w.width() &&
                            cy < w.height();
        paint(want, cursor ? std::optional(std::pair(top + cy, left + cx)) : std::nullopt);
    }

    // In place of the frame while the terminal is smaller than the window.
    void paintNotice() {
        noticeShown = true;
        const Rect& w = model().window();
        const std::string lines[] = {
            "Enlarge the terminal; Ctrl-C leaves",
            "needs " + std::to_string(w.width()) + "x" + std::to_string(w.height()) + ", has " +
                std::to_string(cols) + "x" + std::to_string(rows),
        };
        std::vector<Cell> want(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols),
                               Cell{' ', 0x00});
        // With a single row, the sizes matter more than the plea.
        const int shownLines = rows >= 2 ? 2 : 1;
        const int first = (rows - shownLines) / 2;
        for (int i = 0; i < shownLines; ++i) {
            const std::string& text = lines[i + 2 - shownLines];
            const int n = std::min(static_cast<int>(text.size()), cols);
            const int left = (cols - n) / 2;
            for (int x = 0; x < n; ++x)
                want[at(first + i, left + x)] =
                    Cell{static_cast<unsigned char>(text[static_cast<std::size_t>(x)]), kNoticeAttr};
        }
        paint(want, std::nullopt);
    }

    std::size_t at(int row, int col) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(col);
    }

    void pen(std::uint16_t attr) {
        if (penAttr == attr) return;
        const int f = attr & 0x0F, b = (attr >> 4) & 0x0F;
        const bool bright = caps.boldForBright && (f & 8);
        const bool wasBright = penAttr >= 0 && caps.boldForBright && (penAttr & 8);
        int oldF = penAttr >= 0 ? penAttr & 0x0F : -1, oldB = penAttr >= 0 ? (penAttr >> 4) & 0x0F : -1;
        if (penAttr < 0 || (wasBright && !bright)) {
            out += caps.reset;
            oldF = oldB = -1;
            if (bright) out += caps.bold;
        } else if (bright && !wasBright) {
            out += caps.bold;
        }
        // Only what the terminal tells apart counts as a change.
        if (oldF < 0 || caps.fg[f] != caps.fg[oldF]) out += caps.fg[f];
        if (oldB < 0 || caps.bg[b] != caps.bg[oldB]) out += caps.bg[b];
        penAttr = attr;
    }

    void paint(const std::vector<Cell>& want, std::optional<std::pair<int, int>> cursor) {
        if (!gActive) return;
        if (!shownValid) {
            // Every cell is written, black where nothing else goes: erasing
            // does not paint the background black on every terminal.
            pen(0x00);
            out += caps.clear;
            penRow = penCol = 0;
            shown.assign(want.size(), Cell{' ', kUnknown});
            shownValid = true;
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const std::size_t i = at(r, c);
                if (shown[i] == want[i]) continue;
                if (caps.skipLastCell && r == rows - 1 && c == cols - 1) continue;
                if (penRow != r || penCol != c) out += moveTo(r, c);
                pen(want[i].attr);
                out += glyph[want[i].ch];
                shown[i] = want[i];
                penRow = r;
                penCol = c + 1;
                if (penCol >= cols) penRow = penCol = -1;  // pending wrap: unknown
            }
        }
        if (cursor) {
            if (penRow != cursor->first || penCol != cursor->second) {
                out += moveTo(cursor->first, cursor->second);
                penRow = cursor->first;
                penCol = cursor->second;
            }
            if (cursorShown != 1) out += caps.cursorOn;
            cursorShown = 1;
        } else if (cursorShown != 0) {
            out += caps.cursorOff;
            cursorShown = 0;
        }
        if (model().title() != titleShown) {
            titleShown = model().title();
            if (!caps.titleBegin.empty()) out += caps.titleBegin + titleText() + caps.titleEnd;
        }
        if (model().bells() != bellsRung) {
            bellsRung = model().bells();
            out += caps.bellSound;
        }
        flush();
    }

    std::string titleText() const {
        std::string t;
        for (const char ch : model().title()) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x20 || b == 0x7F) continue;  // would end the sequence early
            if (b < 0x80) t += ch;
            else if (utf8) appendUtf8(t, kCp437ToUnicode[b]);
            else t += '?';
        }
        return t;
    }

    // One write per frame: the terminal never shows half of one.
    void flush() {
        if (out.empty()) return;
        writeAll(STDOUT_FILENO, out.data(), out.size());
        out.clear();
    }

    // ---- Keys and waiting ----

    void readKeys() {
        for (int round = 0; round < 8; ++round) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hangUp();
            unsigned char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                keys.feed(std::span<const unsigned char>(buffer, static_cast<std::size_t>(n)),
                          nowMs());
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                hangUp();
            }
        }
    }

    // The terminal went away: end as its hang-up signal would.
    void hangUp() {
        struct sigaction current {};
        ::sigaction(SIGHUP, nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            finish();
            ::_exit(128 + SIGHUP);
        }
        die(SIGHUP);
    }

    // Waits until the terminal is large enough for the window, and then
    // until `until` has passed or, with forKey, a key byte is ready. All the
    // while it reads keys, answers signals and repaints at every resize.
    void wait(std::optional<Clock::time_point> until, bool forKey) {
        for (;;) {
            service();
            readKeys();
            keys.settle(nowMs());
            // The frame was painted when the device was presented: paint
            // again only what a resize or a continue lost, or the notice.
            if (!fits())
                paintNotice();
            else if (!shownValid || noticeShown)
                paintFrame();
            const Clock::time_point now = Clock::now();
            const bool ok = fits();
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
            if (const auto d = keys.deadline()) {
                const std::int64_t left = std::max<std::int64_t>(0, *d - nowMs());
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
            ::poll(fds, wakeRead >= 0 ? 2 : 1, static_cast<int>(std::min<std::int64_t>(timeout, 1 << 30)));
        }
    }
};

TerminalHost::TerminalHost() : impl_(std::make_unique<Impl>()) {}

TerminalHost::~TerminalHost() { finish(); }

std::string TerminalHost::start() { return impl_->start(); }

void TerminalHost::finish() { impl_->finish(); }

void TerminalHost::setAfterFinish(void (*fn)()) { impl_->afterFinish = fn; }

void TerminalHost::present(const ConsoleModel& device) {
    impl_->device = &device;
    if (!gActive) return;
    impl_->service();
    impl_->measure();
    // While the terminal is too small, the next wait shows the notice and
    // holds the game; a frame that is replaced before anything waits (the
    // console's first size, before the game sets its own) is never shown.
    if (impl_->fits()) impl_->paintFrame();
}

bool TerminalHost::keyWaiting() {
    impl_->service();
    impl_->readKeys();
    impl_->keys.settle(nowMs());
    return !impl_->keys.empty();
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
    impl_->tones.play(hz, ms);
    impl_->service();
}

TerminalHost& terminal() {
    // It touches the terminal only in start().
    static TerminalHost host;
    return host;
}

Host& current() { return terminal(); }

}  // namespace ic::host

// ---- terminfo ----------------------------------------------------------------
// Last in the file: its header turns every capability name into a macro.
#include <term.h>

namespace ic::host {
namespace {

std::string capString(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

std::string withParam(const std::string& cap, int p) {
    if (cap.empty()) return {};
    const char* s = tiparm(cap.c_str(), p);
    return s ? s : std::string();
}

std::string loadCaps(Caps& caps) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) {
        const char* term = std::getenv("TERM");
        if (term == nullptr || *term == '\0') return "TERM is not set: the terminal type is unknown";
        return std::string("the terminal type \"") + term + "\" is unknown";
    }
    if (capString("cup").empty() || capString("clear").empty())
        return "the terminal cannot place the cursor";

    caps.enterCa = capString("smcup");
    caps.exitCa = capString("rmcup");
    caps.keypadOn = capString("smkx");
    caps.keypadOff = capString("rmkx");
    caps.cursorOff = capString("civis");
    caps.cursorOn = capString("cnorm");
    caps.reset = capString("sgr0");
    caps.origPair = capString("op");
    caps.clear = capString("clear");
    caps.bellSound = capString("bel");
    caps.acsOn = capString("smacs");
    caps.acsOff = capString("rmacs");
    caps.acsChars = capString("acsc");
    caps.bold = capString("bold");
    if (tigetflag("hs") > 0) {
        caps.titleBegin = capString("tsl");
        caps.titleEnd = capString("fsl");
        if (caps.titleEnd.empty()) caps.titleBegin.clear();
    }
    caps.skipLastCell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    if (const int n = tigetnum("lines"); n > 0) caps.rows = n;
    if (const int n = tigetnum("cols"); n > 0) caps.cols = n;

    const int colours = tigetnum("colors");
    std::string setaf = capString("setaf"), setab = capString("setab");
    bool ansiOrder = true;
    if (setaf.empty() || setab.empty()) {
        // The older pair numbers colours as the console does (bit 0 blue).
        setaf = capString("setf");
        setab = capString("setb");
        ansiOrder = false;
    }
    for (int c = 0; c < 16; ++c) {
        const int mapped = ansiOrder ? toAnsi(c) : c;
        const int index = colours >= 16 ? mapped : (mapped & 7);
        if (colours >= 8) {
            caps.fg[c] = withParam(setaf, index);
            caps.bg[c] = withParam(setab, index);
        }
    }
    caps.boldForBright = colours < 16 && !caps.bold.empty();
    return {};
}

std::string moveTo(int row, int col) {
    const char* s = tiparm(cursor_address, row, col);
    return s ? s : std::string();
}

}  // namespace
}  // namespace ic::host
