// The player's switches of the terminal program, in tmux: NO_COLOR (the look
// of a terminal without colours: the game in the terminal's own colours,
// bright text bold) and --mute (the jingle's length kept, the sound device
// never opened). Positions and colours come from the game's rules: the title
// window is 50 by 25 with the prompt at (12,22) in yellow (14); the play
// window 30 by 31, "GET READY!" at (10,17) in white (15), walls on row 1 in
// dark grey (8).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/game_rules.h"
#include "tests/support/tmux_session.h"

namespace gobbla_test {
namespace {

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
                   gameScript(std::string("TERM=xterm-256color LC_ALL=C.UTF-8 ") + c.env, "2> err"));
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

}  // namespace
}  // namespace gobbla_test
