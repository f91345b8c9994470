#include "host/terminal/terminfo.h"

#include <termios.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/terminfo/padding.h"
#include "host/terminfo/parameters.h"
#include "host/text/shown.h"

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

// The line's speed in bits a second; 0 where termios names none.
long speedOf(speed_t s) {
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

// What decides this terminal's padding (host/terminfo/padding.h): the
// speed of its line, and its entry's flow control, pad character and
// padding speed.
terminfo::Line lineOf(int fd) {
    terminfo::Line line;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) line.baud = speedOf(cfgetospeed(&t));
    line.xon = tigetflag("xon") > 0;
    line.noPadChar = tigetflag("npc") > 0;
    line.padBaud = tigetnum("pb");
    if (const char* pad = stored("pad"); pad != nullptr && *pad != '\0') line.pad = *pad;
    return line;
}

// Reads the strings of the entry in use, and remembers the first that is
// absurd.
class Reader {
public:
    explicit Reader(int fd) : line_(lineOf(fd)) {}

    // A string sent as it is: expanded with params, then its padding
    // resolved (terminfo's own order). Empty where the entry has none.
    std::string sent(const char* name, std::initializer_list<int> params = {}) {
        const char* s = stored(name);
        if (s == nullptr) return {};
        std::string expanded, out;
        terminfo::clearStaticVariables();
        if (!terminfo::expand(expanded, s, params)) return refuse(name, "asks for a field wider than any terminal needs");
        if (!terminfo::resolve(line_, expanded, out, false, std::string_view(name) == "bel"))
            return refuse(name, "is absurdly long");
        return out;
    }

    // A motion, its notation kept for the screen writer (padding resolved),
    // checked at the nearest and farthest places a screen can ask for.
    std::string motion(const char* name, int params) {
        const char* s = stored(name);
        if (s == nullptr) return {};
        std::string out;
        if (!terminfo::resolve(line_, s, out, true)) return refuse(name, "is absurdly long");
        terminfo::clearStaticVariables();
        for (const int far : {0, kMostPlace}) {
            std::string expanded;
            const bool ok = params == 2 ? terminfo::expand(expanded, out, {far, far}) : terminfo::expand(expanded, out, {far});
            if (!ok) return refuse(name, "asks for a field wider than any terminal needs");
            if (expanded.size() > terminfo::kMostSequence) return refuse(name, "is absurdly long");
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
    terminfo::Line line_;
    std::string why_;
};

}  // namespace

std::string loadTerminfo(int fd, bool monochrome, TerminalEntry& entry) {
    int error = 0;
    const char* name = std::getenv("TERM");
    if (setupterm(nullptr, fd, &error) != 0) {
        if (name == nullptr || *name == '\0') return "TERM is not set: the terminal type is unknown";
        // Found, but a printing terminal (or a generic type) has no screen.
        if (error == 1) return "the terminal cannot place the cursor";
        return "the terminal type \"" + text::shownForMessage(name) + "\" is unknown";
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

    // The colours by the scheme: the console's sixteen as the terminal's
    // own, or eight of them (a bright one as its dark one), or none; the
    // user's colours put back unless the user wants no colour at all.
    const int colours = tigetnum("colors");
    c.colours = screen::colourScheme(colours, monochrome);
    // The older pair numbers colours as the console does (bit 0 blue).
    const bool ansiOrder = stored("setaf") != nullptr && stored("setab") != nullptr;
    const auto fill = [&](auto indexOf) {
        for (int i = 0; i < 16; ++i) {
            const int index = indexOf(ansiOrder ? screen::ansiColour(i) : i);
            c.fg[i] = r.sent(ansiOrder ? "setaf" : "setf", {index});
            c.bg[i] = r.sent(ansiOrder ? "setab" : "setb", {index});
        }
    };
    switch (c.colours) {
    case screen::ColourScheme::kSixteen:
        fill([](int mapped) { return mapped; });
        entry.origPair = r.sent("op");
        break;
    case screen::ColourScheme::kEight:
        fill([](int mapped) { return mapped & 7; });
        entry.origPair = r.sent("op");
        break;
    case screen::ColourScheme::kNone:
        entry.origPair = r.sent("op");
        break;
    case screen::ColourScheme::kMonochrome:
        break;
    }
    // Everything is copied out: the entry itself is not needed again. The
    // motions start from a reset, as the rest did.
    del_curterm(cur_term);
    terminfo::clearStaticVariables();
    return r.why();
}

}  // namespace host::terminal
