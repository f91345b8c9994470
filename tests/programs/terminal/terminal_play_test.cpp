// The real `gobbla` in tmux, as a player sees it: the title screen and the
// maze centred in terminals of several sizes and types, in the console's
// colours; the keys; the notice of a terminal too small; repaints after a
// resize and after Ctrl-Z and fg. Positions and colours come from the
// game's rules: the title window is 50 by 25 with the prompt at (12,22) in
// yellow (14) and the label "Pixwerk" at (21,18) in light blue (9); the play
// window is 30 by 31 with walls in dark grey (8) on row 1, "Score:" at
// (1,28), "Level:" at (1,29) and the level number at (7,29) in white (15),
// "GET READY!" at (10,17) in white, and the player at (15,21) in yellow.
// Terminals without colours show the game in their own, bright as bold;
// none shows terminfo's padding marks as text.
#include <gtest/gtest.h>

#include <ostream>
#include <thread>

#include "tests/support/game_rules.h"
#include "tests/support/tmux_session.h"

namespace {

using support::PaneCell;
using support::PaneScreen;
using support::TmuxSession;
using support::consoleBackColour;
using support::consoleTextColour;
using support::gameScript;

// The program under test: the build's gobbla.
const std::string kGobbla = GOBBLA_PATH;

constexpr int kTitleW = rules::kTitleWidth, kTitleH = rules::kTitleHeight, kPlayW = rules::kPlayWidth,
              kPlayH = rules::kPlayHeight;
const std::string kPrompt = "- Press Enter to start -";
const std::string kBlanks10 = "          ";

struct Origin {
    int x, y;
};
Origin centred(int cols, int rows, int w, int h) { return {(cols - w) / 2, (rows - h) / 2}; }

bool titleAt(const PaneScreen& s, Origin o) {
    return s.text(o.x + 12, o.y + 22, static_cast<int>(kPrompt.size())) == kPrompt;
}

bool playAt(const PaneScreen& s, Origin o) {
    return s.text(o.x + 1, o.y + 28, 6) == "Score:" && s.text(o.x + 1, o.y + 29, 6) == "Level:";
}

struct Terminal {
    const char* name;
    const char* term;
    const char* locale;
    int cols, rows;
    bool titles;     // the terminal type takes the title sequence
    bool alternate;  // and has an alternate screen
    const char* wall;
    const char* player;
    bool csiArrow;   // send the arrow as ESC [ C rather than by its name
    bool colours = true;  // none: plainly monochrome, bright text bold
    bool hidesCursor = true;  // else it waits in the bottom right corner
};

const Terminal kTerminals[] = {
    {"xterm_256color", "xterm-256color", "C.UTF-8", 120, 50, true, true, "█", "☺", false},
    {"xterm_exact_fit", "xterm", "C.UTF-8", 50, 31, true, true, "█", "☺", true},
    {"screen_odd_size", "screen", "C.UTF-8", 81, 34, true, true, "█", "☺", false},
    {"tmux_256color_large", "tmux-256color", "C.UTF-8", 200, 60, true, true, "█", "☺", true},
    {"linux_console", "linux", "C.UTF-8", 80, 40, false, false, "█", "☺", false},
    // No UTF-8 locale: stand-ins instead of garbage.
    {"ascii_locale", "xterm-256color", "C", 80, 40, true, true, "#", "@", false},
    {"ascii_locale_linux", "linux", "C", 80, 40, false, false, "#", "@", true},
    // The DEC terminals: padding in their entries ($<5> after every cursor
    // move), no colours, no alternate screen, no title.
    {"vt100", "vt100", "C.UTF-8", 80, 40, false, false, "█", "☺", false, false, false},
    {"vt102_ascii_locale", "vt102", "C", 80, 34, false, false, "#", "@", true, false, false},
    {"vt220", "vt220", "C.UTF-8", 81, 33, false, false, "█", "☺", false, false},
    {"rxvt_unicode", "rxvt-unicode", "C.UTF-8", 100, 40, true, true, "█", "☺", false},
    // An xterm without colours.
    {"xterm_mono", "xterm-mono", "C.UTF-8", 80, 40, true, true, "█", "☺", true, false, false},
};

void PrintTo(const Terminal& t, std::ostream* os) {
    *os << t.term << " " << t.cols << "x" << t.rows << " LC_ALL=" << t.locale;
}

class EveryTerminal : public ::testing::TestWithParam<Terminal> {};

// The cell's text in the console colour wanted, as far as the terminal
// shows colours: without any, in the terminal's own colours, bold where the
// colour is bright.
void expectColour(const Terminal& t, const PaneCell& c, int colour) {
    if (t.colours) {
        EXPECT_EQ(consoleTextColour(c), colour);
    } else {
        EXPECT_EQ(c.fg, -1);
        EXPECT_EQ(c.bg, -1);
        EXPECT_EQ(c.bold, (colour & 8) != 0) << "colour " << colour;
    }
}

void expectBlack(const Terminal& t, const PaneCell& c) {
    if (t.colours) EXPECT_EQ(consoleBackColour(c), 0);
    else EXPECT_EQ(c.bg, -1);
}

// Terminfo's padding marks, or any part of them, as text on the screen.
bool showsPadding(const PaneScreen& s) { return s.find("$<").has_value(); }

TEST_P(EveryTerminal, TitleThenPlayCentredAndInColour) {
    const Terminal& t = GetParam();
    // Standard error to a file: nothing but the game may reach the screen.
    TmuxSession tm(t.cols, t.rows,
                   gameScript(kGobbla, std::string("TERM=") + t.term + " LC_ALL=" + t.locale, "2> err"));

    const Origin title = centred(t.cols, t.rows, kTitleW, kTitleH);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) { return titleAt(s, title); }))
        << tm.capture().dump();
    {
        const PaneScreen s = tm.capture();
        EXPECT_FALSE(showsPadding(s)) << s.dump();
        expectColour(t, s.at(title.x + 12, title.y + 22), 14);
        EXPECT_EQ(s.text(title.x + 21, title.y + 18, 7), "Pixwerk");
        expectColour(t, s.at(title.x + 21, title.y + 18), 9);
        // The block letters: row 1 of the window holds blocks from column 7 on.
        bool blocks = false;
        for (int x = title.x + 7; x < title.x + 17; ++x)
            if (s.at(x, title.y + 1).ch == t.wall) {
                blocks = true;
                expectColour(t, s.at(x, title.y + 1), 14);
            }
        EXPECT_TRUE(blocks) << s.dump();
        // The whole terminal is black, corners included, and empty outside.
        expectBlack(t, s.at(0, 0));
        expectBlack(t, s.at(t.cols - 1, t.rows - 1));
        if (title.y > 0) {
            EXPECT_EQ(s.text(0, 0, t.cols), std::string(static_cast<std::size_t>(t.cols), ' '));
        }
    }
    EXPECT_TRUE(tm.waitForDisplay("#{pane_title}", t.titles ? rules::kTitle : "user-title"));
    EXPECT_EQ(tm.display("#{cursor_flag} #{alternate_on}"),
              std::string(t.hidesCursor ? "0 " : "1 ") + (t.alternate ? "1" : "0"));
    if (!t.hidesCursor) {
        EXPECT_EQ(tm.display("#{cursor_x} #{cursor_y}"),
                  std::to_string(t.cols - 1) + " " + std::to_string(t.rows - 1));
    }

    tm.keys({"Enter"});
    const Origin play = centred(t.cols, t.rows, kPlayW, kPlayH);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        return playAt(s, play) && s.text(play.x + 10, play.y + 17, 10) == "GET READY!";
    })) << tm.capture().dump();
    {
        const PaneScreen s = tm.capture();
        EXPECT_FALSE(showsPadding(s)) << s.dump();
        expectColour(t, s.at(play.x + 10, play.y + 17), 15);
        EXPECT_EQ(s.at(play.x + 15, play.y + 21).ch, t.player);
        expectColour(t, s.at(play.x + 15, play.y + 21), 14);
        EXPECT_EQ(s.text(play.x + 7, play.y + 29, 1), "1");
        expectColour(t, s.at(play.x + 7, play.y + 29), 15);
        expectColour(t, s.at(play.x + 1, play.y + 28), 8);
        std::string walls;
        for (int i = 0; i < 28; ++i) walls += t.wall;
        EXPECT_EQ(s.text(play.x + 1, play.y + 1, 28), walls) << s.dump();
        for (int x = play.x + 1; x <= play.x + 28; ++x) expectColour(t, s.at(x, play.y + 1), 8);
        EXPECT_EQ(s.text(play.x + 2, play.y + 2, 1), ".");
        expectBlack(t, s.at(0, 0));
    }

    // The jingle over, the banner goes; the player is then steered right,
    // where it could never be without the key (with no key it heads left).
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        return s.text(play.x + 10, play.y + 17, 10) == kBlanks10;
    })) << tm.capture().dump();
    if (t.csiArrow) tm.hexKeys({"1b", "5b", "43"});
    else tm.keys({"Right"});
    const bool moved = tm.waitFor([&](const PaneScreen& s) {
        for (int x = play.x + 17; x <= play.x + 22; ++x)
            if (const PaneCell& c = s.at(x, play.y + 21); c.ch == t.player)
                return t.colours ? consoleTextColour(c) == 14 : c.bold;
        return false;
    });
    EXPECT_TRUE(moved) << tm.capture().dump();
    EXPECT_FALSE(showsPadding(tm.capture())) << tm.capture().dump();

    tm.keys({"C-c"});
    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, "130\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    EXPECT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title}", "1 0 user-title"));
    EXPECT_EQ(tm.dir().read("err"), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, EveryTerminal, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

std::string xterm() { return "TERM=xterm-256color LC_ALL=C.UTF-8"; }

// Any key leaves the title screen; a key that never reached the game (an Esc
// held back for a sequence that never comes, say) would leave it standing.
struct TitleKey {
    const char* name;
    std::vector<std::string> hex;
};

void PrintTo(const TitleKey& k, std::ostream* os) { *os << k.name; }

class AnyKey : public ::testing::TestWithParam<TitleKey> {};

TEST_P(AnyKey, LeavesTheTitleScreen) {
    TmuxSession tm(80, 40, gameScript(kGobbla, xterm()));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return titleAt(s, centred(80, 40, kTitleW, kTitleH)); }));
    tm.hexKeys(GetParam().hex);
    EXPECT_TRUE(tm.waitFor([](const PaneScreen& s) { return playAt(s, centred(80, 40, kPlayW, kPlayH)); }))
        << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
}

TEST(TerminalHost, ArrowOnTheTitleKeepsItsSecondByteThroughTheJingle) {
    // The title screen takes the arrow's first byte (224); its code (77,
    // right) waits through level setup and the jingle and steers the first
    // tick, so the player goes right with no further key.
    TmuxSession tm(80, 40, gameScript(kGobbla, xterm()));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return titleAt(s, centred(80, 40, kTitleW, kTitleH)); }));
    tm.keys({"Right"});
    const Origin play = centred(80, 40, kPlayW, kPlayH);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) { return playAt(s, play); })) << tm.capture().dump();
    EXPECT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        for (int x = play.x + 17; x <= play.x + 22; ++x)
            if (s.at(x, play.y + 21).ch == "☺") return true;
        return false;
    })) << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
}

const TitleKey kTitleKeys[] = {
    {"lone_esc", {"1b"}},
    {"enter_as_lf", {"0a"}},
    {"f1", {"1b", "4f", "50"}},
    {"delete", {"1b", "5b", "33", "7e"}},
    {"letter", {"71"}},
};

INSTANTIATE_TEST_SUITE_P(TitleKeys, AnyKey, ::testing::ValuesIn(kTitleKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalHost, TooSmallShowsTheNoticeAndTheGameWaitsUntilItGrows) {
    TmuxSession tm(40, 20, gameScript(kGobbla, xterm()));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("needs 50x25, has 40x20").has_value(); }))
        << tm.capture().dump();

    tm.resize(80, 30);
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return titleAt(s, centred(80, 30, kTitleW, kTitleH)); }))
        << tm.capture().dump();
    EXPECT_FALSE(tm.capture().find("needs").has_value());

    // The play window needs one row more than the terminal has.
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("needs 30x31, has 80x30").has_value(); }))
        << tm.capture().dump();
    // Held long enough that a game going on behind the notice would have
    // finished the jingle (5.3 s) and erased the banner.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    tm.resize(80, 31);
    const Origin play = centred(80, 31, kPlayW, kPlayH);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) { return playAt(s, play); })) << tm.capture().dump();
    EXPECT_EQ(tm.capture().text(play.x + 10, play.y + 17, 10), "GET READY!");
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
}

TEST(TerminalHost, EveryResizeRepaintsCentred) {
    TmuxSession tm(80, 30, gameScript(kGobbla, xterm()));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return titleAt(s, centred(80, 30, kTitleW, kTitleH)); }));

    const std::pair<int, int> sizes[] = {{100, 40}, {60, 28}, {53, 25}, {140, 45}};
    for (const auto& [w, h] : sizes) {
        tm.resize(w, h);
        const Origin o = centred(w, h, kTitleW, kTitleH);
        ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
            // Exactly one prompt, where the new size puts it.
            int prompts = 0;
            for (int y = 0; y < s.rows(); ++y)
                if (s.text(0, y, s.cols()).find(kPrompt) != std::string::npos) ++prompts;
            return titleAt(s, o) && prompts == 1;
        })) << w << "x" << h << "\n" << tm.capture().dump();
    }

    // In play too: the maze follows the terminal.
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return playAt(s, centred(140, 45, kPlayW, kPlayH)); }));
    tm.resize(90, 35);
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) {
        const Origin o = centred(90, 35, kPlayW, kPlayH);
        return playAt(s, o) && s.text(o.x + 1, o.y + 1, 1) == "█";
    })) << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
}

// xterm's entry keeps the title with the alternate screen; for the others
// the host keeps it on the title stack itself.
class CtrlZ : public ::testing::TestWithParam<const char*> {};

TEST_P(CtrlZ, RestoresTheTerminalAndFgRepaints) {
    // A shell with job control, as a player has.
    TmuxSession tm(80, 32, "exec env PS1='$ ' bash --norc --noprofile -i\n");
    const std::string d = tm.dir().path();
    tm.keys({"-l", "cd " + d + " && printf '\\033]2;user-title\\007' && stty -g > before && TERM=" +
                       GetParam() + " LC_ALL=C.UTF-8 " + kGobbla});
    tm.keys({"Enter"});
    const Origin o = centred(80, 32, kTitleW, kTitleH);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) { return titleAt(s, o); })) << tm.capture().dump();
    ASSERT_TRUE(tm.waitForDisplay("#{alternate_on} #{pane_title}", std::string("1 ") + rules::kTitle));

    tm.keys({"C-z"});
    ASSERT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title} #{keypad_cursor_flag}",
                                  "1 0 user-title 0"))
        << tm.capture().dump();
    tm.keys({"-l", "stty -g > stopped.part; mv stopped.part stopped"});
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitForFile("stopped").has_value());
    EXPECT_EQ(tm.dir().read("stopped"), tm.dir().read("before"));

    tm.keys({"-l", "fg"});
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) { return titleAt(s, o); })) << tm.capture().dump();
    EXPECT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title}", std::string("0 1 ") + rules::kTitle));
    // The whole picture is back, not only what changed after fg.
    EXPECT_EQ(tm.capture().text(o.x + 21, o.y + 18, 7), "Pixwerk");

    // And the game still takes keys.
    tm.keys({"Enter"});
    const Origin play = centred(80, 32, kPlayW, kPlayH);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        return playAt(s, play) && s.text(play.x + 10, play.y + 17, 10) == kBlanks10;
    })) << tm.capture().dump();

    // Stopped in play (the game waits in its tick's pause), the maze comes
    // back whole and the game goes on.
    tm.keys({"C-z"});
    ASSERT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on}", "1 0")) << tm.capture().dump();
    tm.keys({"-l", "fg"});
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        return playAt(s, play) && s.text(play.x + 1, play.y + 1, 1) == "█" &&
               s.text(play.x + 1, play.y + 26, 1) == "█";
    })) << tm.capture().dump();
    EXPECT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on}", "0 1"));
    tm.keys({"C-c"});
    // Keys typed before the shell is back would be the game's, and dropped.
    ASSERT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on}", "1 0"));
    tm.keys({"-l", "s=$?; stty -g > after; echo $s > status.part; mv status.part status"});
    tm.keys({"Enter"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    EXPECT_EQ(tm.dir().read("after"), tm.dir().read("before"));
    EXPECT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title}", "1 0 user-title"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, CtrlZ, ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

}  // namespace
