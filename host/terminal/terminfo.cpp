#include "host/terminal/terminfo.h"

#include <termios.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/screen/parameters.h"
#include "host/script/key_script.h"

// Last: it defines a macro for every capability's long name (bell, lines,
// columns, tab...), so no such name may be used below.
#include <term.h>

namespace host::terminal {

namespace {

// Terminal families known to take the xterm title sequence and title stack.
bool takesTitles(std::string_view term) {
    constexpr std::string_view kFamilies[] = {
        "xterm", "rxvt", "screen", "tmux", "alacritty", "kitty", "foot", "st-",
        "gnome", "konsole", "vte", "putty", "wezterm", "iterm", "contour", "ghostty"};
    for (std::string_view f : kFamilies)
        if (term.substr(0, f.size()) == f) return true;
    return term == "st";
}

// The entry's string of that name; null where it has none.
const char* stored(const char* name) {
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// How the terminal wants its delays ($<5>, $<20*/>...), by terminfo(5)'s
// rules as its output routine applies them: a mandatory delay (/) always,
// another only without flow control (xon) at or above the padding speed
// (pb); a delay of ms milliseconds is ms * speed / 9000 pad characters
// (9 bits a character on the line). Worked out here rather than by that
// routine, which sleeps where a terminal has no pad character (npc), and
// whose count overflows on a long delay.
class Padding {
public:
    explicit Padding(int fd) {
        termios t{};
        if (::tcgetattr(fd, &t) == 0) baud_ = speedOf(cfgetospeed(&t));
        xon_ = tigetflag("xon") > 0;
        noPadChar_ = tigetflag("npc") > 0;
        padBaud_ = tigetnum("pb");
        if (const char* pad = stored("pad"); pad != nullptr && *pad != '\0') pad_ = *pad;
    }

    // s with each $<...> replaced by its pad characters (none where no
    // delay is needed). always: a delay is always made (the bell's). A
    // malformed mark is never sent as text. notation: s is still to be
    // expanded, so a pad character '%' is doubled. False when the delays
    // come to more than kMostSequence characters.
    bool resolve(std::string_view s, std::string& out, bool notation, bool always = false) const {
        std::size_t i = 0;
        while (i < s.size()) {
            const std::size_t at = s.find("$<", i);
            if (at == std::string_view::npos) {
                out.append(s.substr(i));
                break;
            }
            out.append(s.substr(i, at - i));
            const std::size_t close = s.find('>', at);
            const std::size_t end = close == std::string_view::npos ? s.size() : close + 1;
            const std::size_t n = count(s.substr(at + 2, end - at - 2), always);
            if (n > kMostSequence) return false;
            out.append(notation && pad_ == '%' ? 2 * n : n, pad_);
            i = end;
        }
        return out.size() <= kMostSequence;
    }

private:
    // The pad characters for one delay: "5", "20*/", "3.5"...
    std::size_t count(std::string_view delay, bool always) const {
        std::size_t j = 0;
        unsigned long long tenths = 0;  // of a millisecond; saturates
        const auto digit = [&] { return j < delay.size() && delay[j] >= '0' && delay[j] <= '9'; };
        if (!digit() && !(j < delay.size() && delay[j] == '.')) return 0;  // malformed
        for (; digit(); ++j) tenths = std::min(tenths * 10 + static_cast<unsigned>(delay[j] - '0'), kLongest);
        tenths *= 10;
        if (j < delay.size() && delay[j] == '.') {
            ++j;
            if (digit()) tenths += static_cast<unsigned>(delay[j] - '0');
            while (digit()) ++j;
        }
        bool mandatory = false;
        for (; j < delay.size() && (delay[j] == '*' || delay[j] == '/'); ++j) mandatory = mandatory || delay[j] == '/';
        const bool due = always || mandatory || (!xon_ && baud_ >= padBaud_);
        if (!due || noPadChar_ || baud_ <= 0) return 0;
        return static_cast<std::size_t>(tenths / 10 * static_cast<unsigned long long>(baud_) / 9000);
    }

    static long speedOf(speed_t s) {
        switch (s) {
        case B50: return 50; case B75: return 75; case B110: return 110; case B134: return 134;
        case B150: return 150; case B200: return 200; case B300: return 300; case B600: return 600;
        case B1200: return 1200; case B1800: return 1800; case B2400: return 2400; case B4800: return 4800;
        case B9600: return 9600; case B19200: return 19200; case B38400: return 38400;
#ifdef B57600
        case B57600: return 57600;
#endif
#ifdef B115200
        case B115200: return 115200;
#endif
#ifdef B230400
        case B230400: return 230400;
#endif
#ifdef B460800
        case B460800: return 460800;
#endif
#ifdef B921600
        case B921600: return 921600;
#endif
        default: return 0;
        }
    }

    // Longer than any delay can matter: 10^12 tenths of a millisecond.
    static constexpr unsigned long long kLongest = 1000000000000ull;

    long baud_ = 0;
    bool xon_ = false, noPadChar_ = false;
    int padBaud_ = -1;
    char pad_ = '\0';
};

// Reads the strings of the entry in use, and remembers the first that is
// absurd.
class Reader {
public:
    explicit Reader(int fd) : padding_(fd) {}

    // A string sent as it is: expanded with params, then its padding
    // resolved (terminfo's own order). Empty where the entry has none.
    std::string sent(const char* name, std::initializer_list<int> params = {}) {
        const char* s = stored(name);
        if (s == nullptr) return {};
        std::string expanded, out;
        screen::clearStaticVariables();
        if (!screen::expand(expanded, s, params)) return refuse(name, "asks for a field wider than any terminal needs");
        if (!padding_.resolve(expanded, out, false, std::string_view(name) == "bel"))
            return refuse(name, "is absurdly long");
        return out;
    }

    // A motion, its notation kept for the screen writer (padding resolved),
    // checked at the nearest and farthest places a screen can ask for.
    std::string motion(const char* name, int params) {
        const char* s = stored(name);
        if (s == nullptr) return {};
        std::string out;
        if (!padding_.resolve(s, out, true)) return refuse(name, "is absurdly long");
        screen::clearStaticVariables();
        for (const int far : {0, kMostPlace}) {
            std::string expanded;
            const bool ok = params == 2 ? screen::expand(expanded, out, {far, far}) : screen::expand(expanded, out, {far});
            if (!ok) return refuse(name, "asks for a field wider than any terminal needs");
            if (expanded.size() > kMostSequence) return refuse(name, "is absurdly long");
        }
        return out;
    }

    // Why the entry cannot be used; empty when it can.
    const std::string& why() const { return why_; }

private:
    std::string refuse(const char* name, const char* what) {
        if (why_.empty()) why_ = std::string("the terminal's entry is unusable: its \"") + name + "\" string " + what;
        return {};
    }
    Padding padding_;
    std::string why_;
};

}  // namespace

std::string TerminalEntry::takeOver() const { return enterCa + pushTitle + keypadOn + enableAcs; }

std::string TerminalEntry::giveBack() const {
    std::string s = keypadOff + screen.reset + origPair + screen.cursorOn;
    if (enterCa.empty()) s += screen.clear;  // no alternate screen: do not leave the game behind
    return s + exitCa + popTitle;
}

void TerminalEntry::dropColours() {
    for (int i = 0; i < 16; ++i) screen.fg[i].clear(), screen.bg[i].clear();
    origPair.clear();
    colours = 0;
    screen.boldForBright = !screen.bold.empty();
}

std::string loadTerminfo(int fd, TerminalEntry& entry) {
    int error = 0;
    const char* name = std::getenv("TERM");
    if (setupterm(nullptr, fd, &error) != 0) {
        if (name == nullptr || *name == '\0') return "TERM is not set: the terminal type is unknown";
        // Found, but a printing terminal (or a generic type) has no screen.
        if (error == 1) return "the terminal cannot place the cursor";
        return "the terminal type \"" + script::shownForMessage(name) + "\" is unknown";
    }
    Reader r(fd);
    screen::Capabilities& c = entry.screen;
    c.cup = r.motion("cup", 2);
    c.clear = r.sent("clear");
    if (c.cup.empty() || c.clear.empty()) {
        del_curterm(cur_term);
        return r.why().empty() ? "the terminal cannot place the cursor" : r.why();
    }
    c.home = r.sent("home");
    c.cr = r.sent("cr");
    c.hpa = r.motion("hpa", 1);
    c.vpa = r.motion("vpa", 1);
    c.cuf = r.motion("cuf", 1);
    c.cub = r.motion("cub", 1);
    c.cud = r.motion("cud", 1);
    c.cuu = r.motion("cuu", 1);
    c.cuf1 = r.sent("cuf1");
    c.cub1 = r.sent("cub1");
    c.cud1 = r.sent("cud1");
    c.cuu1 = r.sent("cuu1");
    c.cursorOff = r.sent("civis");
    c.cursorOn = r.sent("cnorm");
    c.reset = r.sent("sgr0");
    c.bold = r.sent("bold");
    c.skipLastCell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

    entry.enterCa = r.sent("smcup");
    entry.exitCa = r.sent("rmcup");
    entry.keypadOn = r.sent("smkx");
    entry.keypadOff = r.sent("rmkx");
    entry.enableAcs = r.sent("enacs");
    entry.acs.on = r.sent("smacs");
    entry.acs.off = r.sent("rmacs");
    // A table of letters, not a string to send.
    if (const char* pairs = stored("acsc")) entry.acs.pairs = pairs;
    entry.screen.bellSound = r.sent("bel");
    entry.origPair = r.sent("op");
    if (const int n = tigetnum("lines"); n > 0) entry.rows = n;
    if (const int n = tigetnum("cols"); n > 0) entry.cols = n;

    // The title: the xterm sequence for the families that take it (the
    // entry's own status line where it has one, from its first column),
    // the user's title kept on the terminal's title stack unless the
    // alternate screen keeps it.
    if (name && takesTitles(name)) {
        if (tigetflag("hs") > 0) {
            c.titleBegin = r.sent("tsl", {0});
            c.titleEnd = r.sent("fsl");
        }
        if (c.titleBegin.empty() || c.titleEnd.empty()) {
            c.titleBegin = "\033]0;";
            c.titleEnd = "\007";
        }
        if (entry.enterCa.find("\033[22;") == std::string::npos) {
            entry.pushTitle = "\033[22;0t";
            entry.popTitle = "\033[23;0t";
        }
    }

    const int colours = tigetnum("colors");
    entry.colours = colours > 0 ? colours : 0;
    // The older pair numbers colours as the console does (bit 0 blue).
    const bool ansiOrder = stored("setaf") != nullptr && stored("setab") != nullptr;
    if (colours >= 8)
        for (int i = 0; i < 16; ++i) {
            const int mapped = ansiOrder ? screen::ansiColour(i) : i;
            const int index = colours >= 16 ? mapped : (mapped & 7);
            c.fg[i] = r.sent(ansiOrder ? "setaf" : "setf", {index});
            c.bg[i] = r.sent(ansiOrder ? "setab" : "setb", {index});
        }
    // Fewer than 16 colours: bright text is bold (and with no colours at
    // all, bold is the only difference there is).
    c.boldForBright = colours < 16 && !c.bold.empty();
    // Everything is copied out: the entry itself is not needed again. The
    // motions start from a reset, as the rest did.
    del_curterm(cur_term);
    screen::clearStaticVariables();
    return r.why();
}

}  // namespace host::terminal
