// What the terminal host reads from terminfo, for the terminal types it is
// tried on: no padding mark left in any string, motions that terminfo::expand as
// terminfo's own routine expands them, the console's colours in the
// terminal's order, and the title where the family takes one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminfo/parameters.h"
#include "host/terminal/terminfo.h"
#include "tests/support/process.h"

// Last: it turns every capability's long name into a macro.
#include <term.h>

namespace host::terminal {
namespace {

const char* const kTerms[] = {"vt100", "vt102", "vt220", "xterm", "xterm-256color", "xterm-mono",
                              "screen", "tmux-256color", "linux", "rxvt-unicode",
                              // Cursor motion as characters (%+ %c) and with a condition (%?).
                              "vt52", "act4", "P4"};

// The terminal's entry read afresh, for the capabilities as terminfo has them.
struct RawEntry {
    explicit RawEntry(const char* term) {
        int error = 0;
        ok = setupterm(term, fd, &error) == 0;
        mine = cur_term;
    }
    ~RawEntry() {
        if (ok) del_curterm(mine);
    }
    std::string get(const char* name) const {
        TERMINAL* const current = set_curterm(mine);
        const char* s = tigetstr(name);
        set_curterm(current);
        return s == nullptr || s == reinterpret_cast<const char*>(-1) ? std::string() : std::string(s);
    }
    int fd = -1;
    bool ok = false;
    TERMINAL* mine = nullptr;
};

// A capability with parameters, as terminfo expands it, padding marks cut.
std::string byTerminfo(const std::string& cap, int a, int b) {
    std::string s = tiparm(cap.c_str(), a, b);  // needs no terminal
    for (std::size_t at; (at = s.find("$<")) != std::string::npos;) s.erase(at, s.find('>', at) - at + 1);
    return s;
}

class Terminals : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        setenv("TERM", GetParam(), 1);
        null = open("/dev/null", O_WRONLY);
        ASSERT_EQ(loadTerminfo(null, false, entry), "");
    }
    void TearDown() override { close(null); }
    TerminalEntry entry;
    int null = -1;
};

TEST_P(Terminals, NoStringCarriesPaddingMarks) {
    const screen::Capabilities& c = entry.screen;
    std::vector<const std::string*> all = {
        &c.clear, &c.cup, &c.home, &c.cr, &c.hpa, &c.vpa, &c.cuf, &c.cub, &c.cud, &c.cuu,
        &c.cuf1, &c.cub1, &c.cud1, &c.cuu1, &c.cursorOff, &c.cursorOn, &c.reset, &c.bold,
        &c.titleBegin, &c.titleEnd, &entry.enterCa, &entry.exitCa, &entry.keypadOn,
        &entry.keypadOff, &entry.enableAcs, &entry.acs.on, &entry.acs.off, &entry.screen.bellSound,
        &entry.origPair, &entry.pushTitle, &entry.popTitle};
    for (int i = 0; i < 16; ++i) all.push_back(&c.fg[i]), all.push_back(&c.bg[i]);
    for (const std::string* s : all) EXPECT_EQ(s->find("$<"), std::string::npos) << *s;
}

TEST_P(Terminals, MotionsExpandAsTerminfoExpandsThem) {
    RawEntry raw(GetParam());
    ASSERT_TRUE(raw.ok);
    const screen::Capabilities& c = entry.screen;
    const std::pair<const std::string*, const char*> caps[] = {
        {&c.cup, "cup"}, {&c.hpa, "hpa"}, {&c.vpa, "vpa"}, {&c.cuf, "cuf"},
        {&c.cub, "cub"}, {&c.cud, "cud"}, {&c.cuu, "cuu"}};
    for (const auto& [mine, name] : caps) {
        const std::string theirs = raw.get(name);
        ASSERT_EQ(mine->empty(), theirs.empty()) << name;
        if (theirs.empty()) continue;
        for (const auto& [a, b] : {std::pair(0, 0), std::pair(4, 9), std::pair(39, 99), std::pair(59, 199)}) {
            std::string got;
            terminfo::expand(got, *mine, {a, b});
            EXPECT_EQ(got, byTerminfo(theirs, a, b)) << name << " " << a << "," << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, Terminals, ::testing::ValuesIn(kTerms), [](const auto& info) {
    std::string n = info.param;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

class Entry : public ::testing::Test {
protected:
    TerminalEntry load(const char* term) {
        setenv("TERM", term, 1);
        const int null = open("/dev/null", O_WRONLY);
        TerminalEntry e;
        why = loadTerminfo(null, false, e);
        close(null);
        return e;
    }
    std::string why;
};

TEST_F(Entry, Vt100PaddingIsResolvedToNothingUnderFlowControl) {
    RawEntry raw("vt100");
    ASSERT_NE(raw.get("cup").find("$<5>"), std::string::npos);  // what is at stake
    const TerminalEntry e = load("vt100");
    EXPECT_EQ(e.screen.cup, "\033[%i%p1%d;%p2%dH");
    EXPECT_EQ(e.screen.clear, "\033[H\033[J");
    EXPECT_EQ(e.screen.reset, "\033[m\017");
    EXPECT_EQ(e.screen.bold, "\033[1m");
}

// On a line of 38,400 baud (a pseudo-terminal's): a delay becomes pad
// characters only where it is mandatory or the terminal has no flow
// control, 9 bits a character (1 ms: 38400 / 9000, so 4 of them).
TEST_F(Entry, PaddingAsTheLineNeedsIt) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto on = [&](const char* term) {
        setenv("TERM", term, 1);
        TerminalEntry e;
        why = loadTerminfo(slave, false, e);
        return e;
    };
    EXPECT_EQ(on("vt100").screen.cup, "\033[%i%p1%d;%p2%dH");  // flow control: $<5> needs nothing
    EXPECT_EQ(on("wy50").screen.clear, "\033+");                // flow control: $<20> likewise
    EXPECT_EQ(on("adm3a").screen.clear, std::string("\032\0\0\0\0", 5));  // none, and $<1/>
    close(master);
    close(slave);
}

TEST_F(Entry, ColoursInTheTerminalsOrder) {
    // Console 12 is light red, 9 light blue; ANSI has red as 1 and blue as 4.
    TerminalEntry e = load("xterm-256color");
    ASSERT_EQ(why, "");
    EXPECT_EQ(e.screen.fg[12], "\033[91m");
    EXPECT_EQ(e.screen.fg[9], "\033[94m");
    EXPECT_EQ(e.screen.bg[1], "\033[44m");
    EXPECT_EQ(e.screen.colours, screen::ColourScheme::kSixteen);
    // Eight colours: bright ones as the dark ones, drawn bold.
    e = load("linux");
    EXPECT_EQ(e.screen.fg[12], "\033[31m");
    EXPECT_EQ(e.screen.fg[4], "\033[31m");
    EXPECT_EQ(e.screen.colours, screen::ColourScheme::kEight);
    // None: no colour codes at all, bright as bold.
    e = load("vt220");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e.screen.fg[i] + e.screen.bg[i], "") << i;
    EXPECT_EQ(e.screen.colours, screen::ColourScheme::kNone);
}

TEST_F(Entry, TitlesForTheFamiliesThatTakeThem) {
    TerminalEntry e = load("xterm-256color");
    EXPECT_EQ(e.screen.titleBegin, "\033]0;");
    EXPECT_EQ(e.screen.titleEnd, "\007");
    EXPECT_EQ(e.pushTitle, "");  // its alternate screen keeps the title already
    e = load("tmux-256color");
    EXPECT_EQ(e.screen.titleBegin, "\033]0;");
    EXPECT_EQ(e.pushTitle, "\033[22;0t");
    EXPECT_EQ(e.popTitle, "\033[23;0t");
    e = load("rxvt-unicode");  // its own status line sequence
    EXPECT_EQ(e.screen.titleBegin, "\033]2;");
    for (const char* t : {"vt100", "linux"}) {
        e = load(t);
        EXPECT_EQ(e.screen.titleBegin, "") << t;
        EXPECT_EQ(e.pushTitle, "") << t;
    }
}

// The writer's own xterm strings, for output with no terminal to ask, are
// what terminfo says of xterm-256color (padding and all: it has none).
TEST_F(Entry, TheWritersXtermIsXterm256color) {
    const screen::Capabilities mine = screen::xtermCapabilities();
    const TerminalEntry e = load("xterm-256color");
    const screen::Capabilities& c = e.screen;
    EXPECT_EQ(mine.clear, c.clear);
    EXPECT_EQ(mine.cup, c.cup);
    EXPECT_EQ(mine.home, c.home);
    EXPECT_EQ(mine.cr, c.cr);
    EXPECT_EQ(mine.hpa, c.hpa);
    EXPECT_EQ(mine.vpa, c.vpa);
    EXPECT_EQ(mine.cuf + mine.cub + mine.cud + mine.cuu, c.cuf + c.cub + c.cud + c.cuu);
    EXPECT_EQ(mine.cuf1 + mine.cub1 + mine.cud1 + mine.cuu1, c.cuf1 + c.cub1 + c.cud1 + c.cuu1);
    EXPECT_EQ(mine.cursorOff, c.cursorOff);
    EXPECT_EQ(mine.cursorOn, c.cursorOn);
    EXPECT_EQ(mine.reset, c.reset);
    EXPECT_EQ(mine.bold, c.bold);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(mine.fg[i], c.fg[i]) << i;
        EXPECT_EQ(mine.bg[i], c.bg[i]) << i;
    }
    EXPECT_EQ(mine.colours, c.colours);
    EXPECT_EQ(mine.titleBegin, c.titleBegin);
    EXPECT_EQ(mine.titleEnd, c.titleEnd);
    EXPECT_EQ(mine.skipLastCell, c.skipLastCell);
}

TEST_F(Entry, RefusedTerminals) {
    load("no-such-terminal");
    EXPECT_NE(why.find("\"no-such-terminal\" is unknown"), std::string::npos) << why;
    load("dumb");
    EXPECT_EQ(why, "the terminal cannot place the cursor");
    load("citoh");  // a printer
    EXPECT_EQ(why, "the terminal cannot place the cursor");
    // A type's name reaches the message printable: no title set, no
    // terminal reprogrammed by the refusal itself.
    load("x\033]0;PWNED\007");
    EXPECT_EQ(why, "the terminal type \"x\\x1b]0;PWNED\\x07\" is unknown");
}

// Every string the host sends, notation expanded: the colours, the reset,
// the user's colours and the status line of entries that compute them.
TEST_F(Entry, EveryStringIsSentExpanded) {
    TerminalEntry e = load("wy350");  // its reset is notation
    ASSERT_EQ(why, "");
    EXPECT_EQ(e.screen.reset.find('%'), std::string::npos) << e.screen.reset;
    e = load("d220");  // its colours and the user's
    ASSERT_EQ(why, "");
    EXPECT_EQ(e.origPair, "\033[m");
    EXPECT_EQ(e.screen.fg[4], "\033[31m");  // console red, as terminal colour 1
    e = load("xterm-p371");  // its own status line, with a column
    ASSERT_EQ(why, "");
    EXPECT_EQ(e.screen.titleBegin.find('%'), std::string::npos) << e.screen.titleBegin;
    EXPECT_FALSE(e.screen.titleBegin.empty());
}

// Entries of the test's own, compiled by tic into a folder of its own, on
// a terminal of the test's own (a line speed, for the padding).
class Crafted : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    void TearDown() override {
        unsetenv("TERMINFO");
        close(master);
        close(slave);
    }
    // The reason the entry is refused; empty when it is taken.
    std::string load(const std::string& strings) {
        dir.write("crafted.src", "crafted|an entry of the test's own,\n\tcols#80, lines#24,\n\t"
                                 "clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n\t" + strings + "\n");
        const support::ProgramRun tic = support::runProgram({"tic", "-o", dir.path(), dir.file("crafted.src")});
        EXPECT_EQ(tic.status, 0) << strings << tic.err;
        setenv("TERMINFO", dir.path().c_str(), 1);
        setenv("TERM", "crafted", 1);
        return loadTerminfo(slave, false, entry);
    }
    support::ScratchDir dir{"terminfo"};
    int master = -1, slave = -1;
    TerminalEntry entry;
};

TEST_F(Crafted, ArithmeticThatWouldTrapIsDefined) {
    // The least int divided by -1, in the cursor motion.
    EXPECT_EQ(load("hpa=%{0}%{2147483647}%-%{1}%-%{0}%{1}%-%/%d%p1%dG,"), "");
    std::string out;
    terminfo::expand(out, entry.screen.hpa, {3});
    EXPECT_EQ(out, "-21474836483G");
}

TEST_F(Crafted, AbsurdStringsAreRefusedWithTheirName) {
    const std::pair<const char*, const char*> cases[] = {
        {"hpa=\\E[%p1%200000000dG,", "its \"hpa\" string asks for a field wider than any terminal needs"},
        {"sgr0=\\E[%{1}%99dm,", "its \"sgr0\" string asks for a field wider than any terminal needs"},
        {"setaf=\\E[3%p1%.100dm, setab=\\E[4%p1%dm, colors#8,",
         "its \"setaf\" string asks for a field wider than any terminal needs"},
        // A reset that waits 1000 seconds.
        {"sgr0=\\E[m$<1000000/>,", "its \"sgr0\" string is absurdly long"},
    };
    for (const auto& [strings, reason] : cases)
        EXPECT_EQ(load(strings), std::string("the terminal's entry is unusable: ") + reason) << strings;
}

}  // namespace
}  // namespace host::terminal
