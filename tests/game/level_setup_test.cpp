// Level setup as the game's own pieces build it: the maze and status lines,
// the dot table, the movers at their start cells, the jingle, and what is
// carried over from the level before.
#include <string>

#include "tests/game/game_fixture.h"
#include "tests/game/screen_pictures.h"
#include "tests/support/game_rules.h"
#include "tests/support/headless_host.h"

namespace {

using game::attrAt;
using game::cellsAt;
using game::chAt;

using game::kPicture;

class LevelSetupTest : public game::GameTest {};

TEST_F(LevelSetupTest, NextLevelBringsEverythingBackAndKeepsScoreAndLives) {
    // The middle of level 3: most of it eaten, imba mode on, movers about.
    game::levelcount = 3;
    game::highscore = 7340;
    game::highscorecount = 2240;
    game::livescount = 2;
    game::imbacount = 17;
    game::rechts = 1;
    game::xp = 2;
    game::yp = 2;
    game::xg1 = game::xg2 = game::xg3 = game::xg4 = 7;
    game::yg1 = game::yg2 = game::yg3 = game::yg4 = 9;
    game::aufbau();

    EXPECT_EQ(game::levelcount, 4);
    EXPECT_EQ(game::highscore, 7340);
    EXPECT_EQ(game::livescount, 2);
    EXPECT_EQ(game::highscorecount, 0);
    EXPECT_EQ(game::imbacount, 0);
    EXPECT_EQ(game::oben + game::unten + game::rechts, 0);
    EXPECT_EQ(game::links, 1);
    EXPECT_EQ(game::xp, 15);
    EXPECT_EQ(game::yp, 21);
    for (int i = 1; i < game::kDotKeys; ++i) ASSERT_EQ(game::punktefeld[i], 1) << i;

    // The maze, every dot back, with the movers on it and the banner gone.
    struct Mover { int x, y; unsigned char glyph; int attr; } const movers[] = {
        {15, 21, 0x01, 0x0E}, {15, 11, 0x02, 0x0C}, {14, 14, 0x02, 0x0D},
        {13, 14, 0x02, 0x0B}, {15, 14, 0x02, 0x06},
    };
    for (int y = 1; y <= 26; ++y) {
        std::string want = game::cp437(kPicture[y - 1]);
        for (const Mover& m : movers)
            if (m.y == y) want[static_cast<std::size_t>(m.x)] = static_cast<char>(m.glyph);
        EXPECT_EQ(cellsAt(0, y, 29), want) << "row " << y;
    }
    for (const Mover& m : movers) EXPECT_EQ(attrAt(m.x, m.y), m.attr) << m.x << "," << m.y;
    EXPECT_EQ(cellsAt(10, 17, 10), "          ");
    EXPECT_EQ(attrAt(10, 17), 0x0E);

    // The status lines with the carried values.
    std::string status = kPicture[27], levelLine = kPicture[28];
    status.replace(7, 4, "7340");
    status.replace(24, 3, "\x01\x01 ");
    levelLine.replace(7, 1, "4");
    EXPECT_EQ(cellsAt(0, 28, 29), status);
    EXPECT_EQ(cellsAt(0, 29, 29), levelLine);
    EXPECT_EQ(attrAt(7, 29), 0x0F);
    EXPECT_EQ(attrAt(24, 28), 0x0E);

    // The jingle held the game for its whole length.
    EXPECT_EQ(support::headlessHost().now(), rules::kJingleMs);
}

TEST_F(LevelSetupTest, DotsEatenInTheLevelBeforeGivePointsAgain) {
    game::aufbau();
    game::xp = 13;
    game::yp = 21;
    game::steuerunglinks(game::xp, game::yp, 5, 0);
    EXPECT_EQ(game::highscore, 10);
    game::highscorecount = 2240;
    game::aufbau();
    EXPECT_EQ(game::highscore, 10);
    EXPECT_EQ(game::highscorecount, 0);
    game::xp = 13;
    game::yp = 21;
    game::steuerunglinks(game::xp, game::yp, 5, 0);
    EXPECT_EQ(game::highscore, 20);
    EXPECT_EQ(game::highscorecount, 10);
}

}  // namespace
