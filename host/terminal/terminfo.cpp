#include "host/terminal/terminfo.h"

#include <cstdlib>
#include <string_view>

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

// terminfo's output routine writes through a function of one character.
std::string* gPadded = nullptr;
int collect(int ch) {
    *gPadded += static_cast<char>(ch);
    return ch;
}

// Each $<...> replaced by what terminfo's output routine sends for it on
// this terminal: pad characters where a delay is needed, else nothing.
std::string resolvePadding(const std::string& s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = s.find("$<", i);
        if (at == std::string::npos) {
            out.append(s, i, std::string::npos);
            break;
        }
        out.append(s, i, at - i);
        const std::size_t close = s.find('>', at);
        const std::size_t end = close == std::string::npos ? s.size() : close + 1;
        const std::string delay = s.substr(at, end - at);
        std::string padded;
        gPadded = &padded;
        tputs(delay.c_str(), 1, collect);
        gPadded = nullptr;
        // What is left of a malformed one is never sent as text either.
        if (padded.find("$<") == std::string::npos) out += padded;
        i = end;
    }
    return out;
}

std::string capString(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return resolvePadding(s);
}

std::string withParam(const std::string& cap, int p) {
    if (cap.empty()) return {};
    const char* s = tiparm(cap.c_str(), p);
    return s ? s : std::string();
}

}  // namespace

std::string loadTerminfo(int fd, TerminalEntry& entry) {
    int error = 0;
    if (setupterm(nullptr, fd, &error) != 0) {
        const char* name = std::getenv("TERM");
        if (name == nullptr || *name == '\0') return "TERM is not set: the terminal type is unknown";
        return std::string("the terminal type \"") + name + "\" is unknown";
    }
    screen::Capabilities& c = entry.screen;
    c.cup = capString("cup");
    c.clear = capString("clear");
    if (c.cup.empty() || c.clear.empty()) {
        del_curterm(cur_term);
        return "the terminal cannot place the cursor";
    }
    c.home = capString("home");
    c.cr = capString("cr");
    c.hpa = capString("hpa");
    c.vpa = capString("vpa");
    c.cuf = capString("cuf");
    c.cub = capString("cub");
    c.cud = capString("cud");
    c.cuu = capString("cuu");
    c.cuf1 = capString("cuf1");
    c.cub1 = capString("cub1");
    c.cud1 = capString("cud1");
    c.cuu1 = capString("cuu1");
    c.cursorOff = capString("civis");
    c.cursorOn = capString("cnorm");
    c.reset = capString("sgr0");
    c.bold = capString("bold");
    c.skipLastCell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

    entry.enterCa = capString("smcup");
    entry.exitCa = capString("rmcup");
    entry.keypadOn = capString("smkx");
    entry.keypadOff = capString("rmkx");
    entry.enableAcs = capString("enacs");
    entry.acs.on = capString("smacs");
    entry.acs.off = capString("rmacs");
    entry.acs.pairs = capString("acsc");
    entry.screen.bellSound = capString("bel");
    entry.origPair = capString("op");
    if (const int n = tigetnum("lines"); n > 0) entry.rows = n;
    if (const int n = tigetnum("cols"); n > 0) entry.cols = n;

    // The title: the xterm sequence for the families that take it (the
    // entry's own status line where it has one), the user's title kept on
    // the terminal's title stack unless the alternate screen keeps it.
    const char* name = std::getenv("TERM");
    if (name && takesTitles(name)) {
        if (tigetflag("hs") > 0) {
            c.titleBegin = capString("tsl");
            c.titleEnd = capString("fsl");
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
    std::string setaf = capString("setaf"), setab = capString("setab");
    bool ansiOrder = true;
    if (setaf.empty() || setab.empty()) {
        // The older pair numbers colours as the console does (bit 0 blue).
        setaf = capString("setf");
        setab = capString("setb");
        ansiOrder = false;
    }
    for (int i = 0; i < 16; ++i) {
        const int mapped = ansiOrder ? screen::ansiColour(i) : i;
        const int index = colours >= 16 ? mapped : (mapped & 7);
        if (colours >= 8) {
            c.fg[i] = withParam(setaf, index);
            c.bg[i] = withParam(setab, index);
        }
    }
    // Fewer than 16 colours: bright text is bold (and with no colours at
    // all, bold is the only difference there is).
    c.boldForBright = colours < 16 && !c.bold.empty();
    // Everything is copied out: the entry itself is not needed again.
    del_curterm(cur_term);
    return {};
}

}  // namespace host::terminal
