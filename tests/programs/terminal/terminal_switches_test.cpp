// The player's switches of the terminal program, in tmux: NO_COLOR (the look
// of a terminal without colours: the game in the terminal's own colours,
// bright text bold), --mute (the jingle's length kept, the sound device
// never opened), and Ctrl-Z where no shell can take the terminal (the game
// held by the host until a key, which the game never sees). Positions and colours come from the game's rules: the title
// window is 50 by 25 with the prompt at (12,22) in yellow (14); the play
// window 30 by 31, "GET READY!" at (10,17) in white (15), walls on row 1 in
// dark grey (8).
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/game_rules.h"
#include "tests/support/tmux_session.h"

namespace support {
namespace {

const std::string kGobbla = GOBBLA_PATH;

const std::string kPrompt = "- Press Enter to start -";
constexpr int kCols = 80, kRows = 40;

struct Origin {
    int x, y;
};
Origin centred(int w, int h) { return {(kCols - w) / 2, (kRows - h) / 2}; }

struct NoColor {
    const char* name;
    const char* env;   // how NO_COLOR is set, if at all
    bool colours;      // whether the game is in colour
};

void PrintTo(const NoColor& c, std::ostream* os) { *os << c.name; }

class NoColorVariable : public ::testing::TestWithParam<NoColor> {};

TEST_P(NoColorVariable, SetAndNotEmptyTheGameIsInTheTerminalsOwnColours) {
    const NoColor& c = GetParam();
    TmuxSession tm(kCols, kRows,
                   gameScript(kGobbla, std::string("TERM=xterm-256color LC_ALL=C.UTF-8 ") + c.env, "2> err"));
    const Origin title = centred(rules::kTitleWidth, rules::kTitleHeight);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        return s.text(title.x + 12, title.y + 22, static_cast<int>(kPrompt.size())) == kPrompt;
    })) << tm.capture().dump();
    tm.keys({"Enter"});
    const Origin play = centred(rules::kPlayWidth, rules::kPlayHeight);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        return s.text(play.x + 10, play.y + 17, 10) == "GET READY!";
    })) << tm.capture().dump();
    const PaneScreen s = tm.capture();
    const PaneCell& banner = s.at(play.x + 10, play.y + 17);  // white, 15
    const PaneCell& wall = s.at(play.x + 1, play.y + 1);      // dark grey, 8
    const PaneCell& player = s.at(play.x + 15, play.y + 21);  // yellow, 14
    if (c.colours) {
        EXPECT_EQ(consoleTextColour(banner), 15);
        EXPECT_EQ(consoleTextColour(wall), 8);
        EXPECT_EQ(consoleTextColour(player), 14);
        EXPECT_EQ(consoleBackColour(s.at(0, 0)), 0);
    } else {
        for (const PaneCell* cell : {&banner, &wall, &player, &s.at(0, 0)}) {
            EXPECT_EQ(cell->fg, -1) << s.dump();
            EXPECT_EQ(cell->bg, -1) << s.dump();
        }
        // Bright as bold (all three are bright).
        EXPECT_TRUE(banner.bold);
        EXPECT_TRUE(wall.bold);
        EXPECT_TRUE(player.bold);
    }
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, NoColorVariable,
    ::testing::Values(NoColor{"unset", "", true}, NoColor{"empty", "NO_COLOR=", true},
                      NoColor{"set", "NO_COLOR=1", false}, NoColor{"setToAnything", "NO_COLOR=no", false}),
    [](const ::testing::TestParamInfo<NoColor>& info) { return std::string(info.param.name); });

bool titleShown(const PaneScreen& s) {
    const Origin title = centred(rules::kTitleWidth, rules::kTitleHeight);
    return s.text(title.x + 12, title.y + 22, static_cast<int>(kPrompt.size())) == kPrompt;
}

const std::string kHeld = "Paused: a key goes on, Ctrl-C leaves";
bool held(const PaneScreen& s) { return s.text(0, kRows - 1, static_cast<int>(kHeld.size())) == kHeld; }

// The game window's rows, as text.
std::string window(const PaneScreen& s) {
    const Origin play = centred(rules::kPlayWidth, rules::kPlayHeight);
    std::string text;
    for (int y = 0; y < rules::kPlayHeight; ++y) text += s.text(play.x, play.y + y, rules::kPlayWidth) + "\n";
    return text;
}

// Started by the terminal itself, as `xterm -e gobbla` or a desktop entry
// does (here the pane's own shell, without job control, whose process
// group the game shares): nothing can take the terminal while the game is
// stopped, so the system would not stop it. Ctrl-Z holds it at the host
// instead: the picture stays, a notice on the last row, and the key that
// goes on reaches nobody.
TEST(CtrlZWithoutAShell, HoldsTheGameUntilAKeyThatTheGameNeverSees) {
    TmuxSession tm(kCols, kRows, gameScript(kGobbla, "TERM=xterm-256color LC_ALL=C.UTF-8", "2> err"));
    ASSERT_TRUE(tm.waitFor(titleShown)) << tm.capture().dump();
    // On the title screen: held, and the Enter that goes on does not start
    // the game.
    tm.keys({"C-z"});
    ASSERT_TRUE(tm.waitFor(held)) << tm.capture().dump();
    EXPECT_TRUE(titleShown(tm.capture()));
    EXPECT_EQ(tm.display("#{alternate_on}"), "1");
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return !held(s); })) << tm.capture().dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(titleShown(tm.capture())) << "the key reached the game";

    // In play: held, nothing moves however long it lasts, then it goes on.
    tm.keys({"Enter"});
    const Origin play = centred(rules::kPlayWidth, rules::kPlayHeight);
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
        return s.text(play.x + 1, play.y + 28, 6) == "Score:" && s.text(play.x + 10, play.y + 17, 10) == "          ";
    })) << tm.capture().dump();
    tm.keys({"C-z"});
    ASSERT_TRUE(tm.waitFor(held)) << tm.capture().dump();
    const std::string before = window(tm.capture());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // some six ticks
    EXPECT_EQ(window(tm.capture()), before);
    tm.keys({"x"});
    ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) { return !held(s) && window(s) != before; }))
        << tm.capture().dump();

    // Held again, Ctrl-C still leaves, the terminal as it was.
    tm.keys({"C-z"});
    ASSERT_TRUE(tm.waitFor(held)) << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    EXPECT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title}", "1 0 user-title"));
}

// --mute: the jingle keeps its length (GET READY! stands as long), and the
// sound device is never opened; without it the same device is written.
struct Mute {
    const char* name;
    const char* args;
    bool sounded;
};

void PrintTo(const Mute& m, std::ostream* os) { *os << m.name; }

class MuteSwitch : public ::testing::TestWithParam<Mute> {};

TEST_P(MuteSwitch, TheJingleKeepsItsLengthAndOnlyTheUnmutedGameOpensTheDevice) {
    const Mute& m = GetParam();
    ScratchDir sound;
    // ALSA's default device a file: written only when a tone is played.
    sound.write("alsa.conf", "pcm.!default { type file slave.pcm { type null } file \"" +
                                 sound.file("played.raw") + "\" format \"raw\" }\n");
    TmuxSession tm(kCols, kRows,
                   gameScript(kGobbla, "TERM=xterm-256color LC_ALL=C.UTF-8 ALSA_CONFIG_PATH=" + sound.file("alsa.conf"),
                              std::string(m.args) + " 2> err"));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); })) << tm.capture().dump();
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("GET READY!").has_value(); }))
        << tm.capture().dump();
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return !s.find("GET READY!").has_value(); }))
        << tm.capture().dump();
    // The banner stands through the whole jingle; a slow machine only makes
    // it longer.
    EXPECT_GE(std::chrono::steady_clock::now() - shown,
              std::chrono::milliseconds(rules::kJingleMs - 250));
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    EXPECT_EQ(sound.read("played.raw").has_value(), m.sounded);
    EXPECT_EQ(tm.dir().read("err"), "");
}

INSTANTIATE_TEST_SUITE_P(Switches, MuteSwitch,
                         ::testing::Values(Mute{"muted", "--mute", false}, Mute{"sounded", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
