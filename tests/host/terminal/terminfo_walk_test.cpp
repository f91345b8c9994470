// Every terminal type installed on the machine (ncurses-term's among them),
// through what the terminal host sends: the takeover, frames of the game's
// windows in every colour with the title, the cursor, a status line, the
// too-small notice and the bell, and the way back. No entry is refused but
// one that cannot place the cursor (or a printing or generic type terminfo
// itself will not set up), and each string goes out expanded and padded as
// its entry says:
// - every string the host sends whole is what terminfo's own routines make
//   of the stored one (tiparm, then tputs for the padding), unless it reads
//   a state an earlier string left (%gA...); every motion, its padding
//   resolved, expands as tiparm expands it at every place of the frames;
// - no padding mark ($<) reaches the terminal, nor a '%' where the entry
//   never sends one (a '%' is a character of some: "%%", or a %c made of a
//   place, as the row 5 of a vt52, or a letter of its line drawing set).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "device/console_model.h"
#include "host/screen/compositor.h"
#include "host/screen/glyphs.h"
#include "host/terminfo/parameters.h"
#include "host/screen/screen_writer.h"
#include "host/terminal/terminfo.h"
#include "host/terminal/tty.h"

// Last: they turn every capability's long name into a macro.
#include <curses.h>
#include <term.h>

namespace host::terminal {
namespace {

// A compiled entry, read just enough: its magic number (terminfo's two
// formats, of 16-bit and of 32-bit numbers, little-endian), and whether it
// is a generic type (gn) or a printing terminal (hc), the types terminfo
// itself refuses to set up.
struct Compiled {
    bool entry = false;
    bool refusedByTerminfo = false;
};
Compiled readCompiled(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    unsigned char header[12] = {};
    Compiled c;
    if (!f.read(reinterpret_cast<char*>(header), sizeof header)) return c;
    c.entry = (header[0] == 0x1A && header[1] == 0x01) || (header[0] == 0x1E && header[1] == 0x02);
    const int names = header[2] | header[3] << 8, booleans = header[4] | header[5] << 8;
    // Flags are kept up to the last one set: bw am xsb xhp xenl eo gn hc.
    unsigned char flags[8] = {};
    f.seekg(12 + names);
    if (c.entry && f.read(reinterpret_cast<char*>(flags), std::min(booleans, 8)))
        c.refusedByTerminfo = flags[6] == 1 || flags[7] == 1;
    return c;
}

// Where ncurses looks for compiled entries on Debian, one folder per
// first letter; by name, whether terminfo refuses it.
std::map<std::string, bool> installedTypes() {
    std::map<std::string, bool> names;
    for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            const Compiled c = readCompiled(it->path());
            if (c.entry) names.emplace(it->path().filename().string(), c.refusedByTerminfo);
        }
    }
    return names;
}

// The host's reading of the type in TERM. ncurses keeps what it read of a
// type it refuses until the next setup, and loses it then: its leak, not
// the host's, left out of the leak check.
std::string load(int fd, TerminalEntry& entry, [[maybe_unused]] bool refusedByTerminfo) {
#if defined(__SANITIZE_ADDRESS__)
    if (refusedByTerminfo) __lsan_disable();
#endif
    std::string why = loadTerminfo(fd, false, entry);
#if defined(__SANITIZE_ADDRESS__)
    if (refusedByTerminfo) __lsan_enable();
#endif
    return why;
}

// Terminfo's own making of a string: parameters by tiparm, padding by
// tputs, for the entry of the screen in use (without a screen, tputs pads
// even where the terminal has flow control).
std::string* gSent = nullptr;
int collect(int ch) {
    *gSent += static_cast<char>(ch);
    return ch;
}
// The entry as stored (a screen's own copy may be altered for the screen's
// use: attributes a terminal cannot mix dropped, and so on).
TERMINAL* gStored = nullptr;
const char* stored(const char* name) {
    TERMINAL* const current = set_curterm(gStored);
    const char* s = tigetstr(name);
    set_curterm(current);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}
std::string byTerminfo(const char* cap, int a = 0, int b = 0) {
    std::string out;
    if (cap == nullptr) return out;
    const char* expanded = tiparm(cap, a, b);
    if (expanded == nullptr) return "(tiparm refused it)";
    gSent = &out;
    tputs(expanded, 1, collect);
    gSent = nullptr;
    return out;
}
// A motion as the host keeps it (padding resolved), expanded by the
// screen part and by terminfo.
std::string byUs(const std::string& motion, std::initializer_list<int> params) {
    std::string out;
    if (!motion.empty()) terminfo::expand(out, motion, params);
    return out;
}
std::string byTiparm(std::string motion, int a, int b = 0) {
    if (motion.empty()) return {};
    // Pad characters may be NULs, which would end a C string: a byte no
    // place tried here makes (a %c of a place below 100 is below 0xE0)
    // stands in for them.
    const bool nuls = motion.find('\0') != std::string::npos;
    int standIn = 0xFF;
    while (motion.find(static_cast<char>(standIn)) != std::string::npos) --standIn;
    if (nuls)
        for (char& ch : motion)
            if (ch == '\0') ch = static_cast<char>(standIn);
    const char* s = tiparm(motion.c_str(), a, b);
    if (s == nullptr) return "(tiparm refused it)";
    std::string out = s;
    if (nuls)
        for (char& ch : out)
            if (ch == static_cast<char>(standIn)) ch = '\0';
    return out;
}

// What differs between the entry read by the host and terminfo's own
// making of each string, for the terminal type in use; empty: nothing.
// Whether a stored string reads terminfo's static variables, so that what
// it gives depends on the strings sent before it.
bool readsAState(const char* cap) {
    if (cap == nullptr) return false;
    const std::string_view s(cap);
    for (std::size_t at = s.find("%g"); at != std::string_view::npos; at = s.find("%g", at + 2))
        if (at + 2 < s.size() && s[at + 2] >= 'A' && s[at + 2] <= 'Z') return true;
    return false;
}

std::string differences(const TerminalEntry& e, const char* term) {
    const screen::Capabilities& c = e.screen;
    std::vector<std::pair<const char*, const std::string*>> whole = {
        {"clear", &c.clear}, {"home", &c.home}, {"cr", &c.cr}, {"cuf1", &c.cuf1}, {"cub1", &c.cub1},
        {"cud1", &c.cud1}, {"cuu1", &c.cuu1}, {"civis", &c.cursorOff}, {"cnorm", &c.cursorOn},
        {"sgr0", &c.reset}, {"bold", &c.bold}, {"bel", &c.bellSound}, {"smcup", &e.enterCa},
        {"rmcup", &e.exitCa}, {"smkx", &e.keypadOn}, {"rmkx", &e.keypadOff}, {"enacs", &e.enableAcs},
        {"smacs", &e.acs.on}, {"rmacs", &e.acs.off}, {"op", &e.origPair}};
    std::string why;
    for (const auto& [name, mine] : whole)
        if (!readsAState(stored(name)) && *mine != byTerminfo(stored(name))) why += std::string(" ") + name;
    // The status line, where the host uses the entry's own.
    if (!c.titleBegin.empty() && c.titleBegin != "\033]0;" &&
        (c.titleBegin != byTerminfo(stored("tsl"), 0) || c.titleEnd != byTerminfo(stored("fsl"))))
        why += " tsl/fsl";
    // Colours, by the numbers the host gives them.
    const bool ansi = stored("setaf") && stored("setab");
    const int colours = tigetnum("colors");
    for (int i = 0; i < 16 && colours >= 8; ++i) {
        const int mapped = ansi ? screen::ansiColour(i) : i;
        const int index = colours >= 16 ? mapped : (mapped & 7);
        const char* const fg = stored(ansi ? "setaf" : "setf");
        const char* const bg = stored(ansi ? "setab" : "setb");
        if ((!readsAState(fg) && c.fg[i] != byTerminfo(fg, index)) ||
            (!readsAState(bg) && c.bg[i] != byTerminfo(bg, index)))
            why += " colour " + std::to_string(i);
    }
    // The motions, at every place of a screen of 100 by 40 (cup along its
    // rows and columns, its diagonal and its far edges).
    const std::pair<const char*, const std::string*> one[] = {
        {"hpa", &c.hpa}, {"vpa", &c.vpa}, {"cuf", &c.cuf}, {"cub", &c.cub}, {"cud", &c.cud}, {"cuu", &c.cuu}};
    for (const auto& [name, mine] : one)
        if (mine->find("$<") != std::string::npos) why += std::string(" ") + name + " padded";
    if (c.cup.find("$<") != std::string::npos) why += " cup padded";
    for (int n = 0; n < 100; ++n) {
        for (const auto& [name, mine] : one)
            if (byUs(*mine, {n}) != byTiparm(*mine, n)) why += std::string(" ") + name + "(" + std::to_string(n) + ")";
        for (const int row : {0, n % 40, 39})
            if (byUs(c.cup, {row, n}) != byTiparm(c.cup, row, n))
                why += " cup(" + std::to_string(row) + "," + std::to_string(n) + ")";
    }
    if (!why.empty()) why = std::string(term) + ":" + why;
    return why;
}

// Whether the entry in use may send a '%' of its own: a string with "%%"
// or a character made of a parameter (%c), or a line drawing letter.
bool sendsPercent(const TerminalEntry& e) {
    for (const char* name : {"clear", "home", "cr", "cuf1", "cub1", "cud1", "cuu1", "civis", "cnorm", "sgr0", "bold",
                             "bel", "smcup", "rmcup", "smkx", "rmkx", "enacs", "smacs", "rmacs", "op", "tsl", "fsl",
                             "cup", "hpa", "vpa", "cuf", "cub", "cud", "cuu", "setaf", "setab", "setf", "setb"})
        if (const char* s = stored(name))
            if (const std::string_view v(s); v.find("%%") != v.npos || v.find("%c") != v.npos) return true;
    for (const std::string& glyph : screen::glyphTable(false, e.acs, [](char32_t) { return true; }))
        if (glyph.find('%') != std::string::npos) return true;
    return false;
}

// What is wrong with the bytes sent: a mark of padding, or of notation
// (percent: a '%' is one), shown with the bytes around it.
std::string unexpanded(const std::string& bytes, bool percent) {
    auto at = percent ? bytes.find('%') : std::string::npos;
    if (at == std::string::npos) at = bytes.find("$<");
    if (at == std::string::npos) return {};
    std::string shown;
    for (const char ch : bytes.substr(at < 16 ? 0 : at - 16, 32)) {
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u < 0x7F) {
            shown += ch;
        } else {
            static const char* const kHex = "0123456789abcdef";
            shown += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
        }
    }
    return "at " + std::to_string(at) + ": " + shown;
}

void print(device::ConsoleModel& m, int x, int y, std::uint16_t attr, const std::string& text) {
    m.setAttribute(attr);
    m.setCursorPosition(x, y);
    for (const char ch : text) m.write(static_cast<unsigned char>(ch));
}

// Everything the host sends for one terminal type, start to finish.
std::string session(const TerminalEntry& entry) {
    std::string out = tty::takeOverBytes(entry);
    screen::ScreenWriter writer(entry.screen, screen::glyphTable(false, entry.acs, [](char32_t) { return true; }));
    device::ConsoleModel model;
    model.setTitle("Gobbla by Quarzfeld");
    model.setCursorInfo(25, false);
    // Every colour on black and on another background, the maze's glyphs.
    for (int c = 0; c < 16; ++c) print(model, c, 0, static_cast<std::uint16_t>(c), "\xDB");
    for (int c = 0; c < 16; ++c) print(model, c, 1, static_cast<std::uint16_t>(c << 4 | 0x0F), "\x01");
    print(model, 2, 5, 0x0E, "\x01 . O \x02 \xC9\xCD\xBB\xBA\xC8\xBC");
    screen::Composition composition;
    screen::compose(model, screen::Target(40, 100, "End of the recording", false), composition);
    writer.write(composition.frame(), out);
    // Changes here and there, so that every kind of motion has its turn.
    print(model, 70, 2, 0x0C, "x");
    print(model, 3, 20, 0x09, "y");
    print(model, 60, 24, 0x0B, "z");
    model.setCursorInfo(25, true);
    model.setCursorPosition(10, 12);
    model.write('\a');
    screen::compose(model, screen::Target(40, 100, "End of the recording", false), composition);
    writer.write(composition.frame(), out);
    // Too small, then room again.
    screen::compose(model, screen::Target(20, 60, "", false, "Enlarge the terminal"), composition);
    writer.write(composition.frame(), out);
    screen::compose(model, screen::Target(30, 80, "", false), composition);
    writer.write(composition.frame(), out);
    writer.forget();
    return out + tty::giveBackBytes(entry);
}

// Whatever a screen of terminfo's own sent to the terminal is dropped.
void drain(int master) {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
}

TEST(EveryInstalledTerminal, SendsEveryStringExpandedAndPadded) {
    const std::map<std::string, bool> names = installedTypes();
    // ncurses-term's (tools/install-deps.sh installs it): the walk is only
    // worth as much as the entries it finds.
    ASSERT_TRUE(names.count("aepro") && names.count("wy350") && names.count("xterm-p371"))
        << "ncurses-term is not installed";
    // A terminal of its own, for a line speed as terminals have (padding
    // depends on it).
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // A screen of terminfo's installs signal handlers of its own: the
    // test's process gets its own back.
    struct sigaction handlers[NSIG];
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &handlers[sig]);
    FILE* const out = fdopen(dup(slave), "w");
    FILE* const in = fdopen(dup(slave), "r");
    const char* const saved = std::getenv("TERM");
    const std::string before = saved ? saved : "";
    int used = 0, refused = 0;
    for (const auto& [name, refusedByTerminfo] : names) {
        setenv("TERM", name.c_str(), 1);
        TerminalEntry entry;
        const std::string why = load(slave, entry, refusedByTerminfo);
        if (refusedByTerminfo) {
            // A printing terminal cannot place the cursor; a generic type
            // ("unknown", "ibm327x") is a type the host does not know.
            EXPECT_TRUE(why == "the terminal cannot place the cursor" || why.find("is unknown") != std::string::npos)
                << name << ": " << why;
            ++refused;
            continue;
        }
        if (why == "the terminal cannot place the cursor") continue;
        EXPECT_EQ(why, "") << name;
        if (!why.empty()) continue;
        const std::string bytes = session(entry);
        // The entry afresh, and a screen of terminfo's own for its output
        // routine.
        int error = 0;
        ASSERT_EQ(setupterm(name.c_str(), slave, &error), 0) << name;
        gStored = cur_term;
        SCREEN* const screen = newterm(name.c_str(), out, in);
        ASSERT_NE(screen, nullptr) << name;
        EXPECT_EQ(differences(entry, name.c_str()), "");
        EXPECT_EQ(unexpanded(bytes, !sendsPercent(entry)), "") << name;
        delscreen(screen);
        del_curterm(gStored);
        gStored = nullptr;
        drain(master);
        ++used;
    }
    EXPECT_GT(used, 1000);
    EXPECT_LT(refused, 100);
    setenv("TERM", before.c_str(), 1);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &handlers[sig], nullptr);
    std::fclose(out);
    std::fclose(in);
    close(master);
    close(slave);
}

}  // namespace
}  // namespace host::terminal
