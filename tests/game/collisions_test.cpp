// Meetings of player and ghosts, imba mode, and the lives display.
#include "tests/game/game_fixture.h"

namespace {

using game::attrAt;
using game::cellsAt;
using game::chAt;

class CollisionsTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game::level();
        game::fillDots();
        game::ghost1();
        game::ghost2();
        game::ghost3();
        game::ghost4();
    }
};

using game::Cell;
bool atHomes() {
    return game::xg1 == 15 && game::yg1 == 11 && game::xg2 == 14 && game::yg2 == 14 &&
           game::xg3 == 13 && game::yg3 == 14 && game::xg4 == 15 && game::yg4 == 14;
}

TEST_F(CollisionsTest, NoMeetingChangesNothing) {
    game::xp = 2;
    game::yp = 2;
    game::ghostcheck();
    EXPECT_EQ(game::livescount, 3);
    EXPECT_EQ(game::xp, 2);
    EXPECT_TRUE(atHomes());
}

TEST_F(CollisionsTest, TwoGhostsOnThePlayerCostOneLife) {
    game::xp = game::xg2 = game::xg4 = 7;
    game::yp = game::yg2 = game::yg4 = 9;
    game::oben = 1;
    game::highscore = 120;
    game::ghostcheck();
    EXPECT_EQ(game::livescount, 2);
    EXPECT_EQ(game::xp, 15);
    EXPECT_EQ(game::yp, 21);
    EXPECT_TRUE(atHomes());
    // Nothing else changes.
    EXPECT_EQ(game::oben, 1);
    EXPECT_EQ(game::highscore, 120);
    EXPECT_EQ(game::punktefeld[907], 1);
    EXPECT_EQ(chAt(15, 21), 0x01);
    EXPECT_EQ(attrAt(15, 21), 0x0E);
    // The cell of the meeting is blanked in yellow; its dot is still there.
    EXPECT_EQ(chAt(7, 9), ' ');
    EXPECT_EQ(attrAt(7, 9), 0x0E);
    game::punkte(7, 9, 0);
    EXPECT_EQ(game::highscore, 130);
}

TEST_F(CollisionsTest, LifeLossRedrawsGhostsAtHome) {
    game::xp = game::xg1 = 10;
    game::yp = game::yg1 = 11;
    game::ghostcheck();
    const Cell homes[] = {{15, 11}, {14, 14}, {13, 14}, {15, 14}};
    const int colours[] = {0x0C, 0x0D, 0x0B, 0x06};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chAt(homes[i].x, homes[i].y), 0x02) << i;
        EXPECT_EQ(attrAt(homes[i].x, homes[i].y), colours[i]) << i;
    }
    EXPECT_EQ(chAt(10, 11), ' ');
}

TEST_F(CollisionsTest, GhostOnTheStartCellBlanksThePlayerGlyph) {
    // Ghost 3 sits on (15,21) while ghost 1 meets the player elsewhere: the
    // player's glyph drawn there is blanked again.
    game::xg3 = 15;
    game::yg3 = 21;
    game::xp = game::xg1 = 2;
    game::yp = game::yg1 = 6;
    game::ghostcheck();
    EXPECT_EQ(game::livescount, 2);
    EXPECT_EQ(chAt(15, 21), ' ');
    EXPECT_EQ(attrAt(15, 21), 0x0E);
}

TEST_F(CollisionsTest, ImbaSendsEveryGhostOnThePlayerHome) {
    game::imbacount = 20;
    game::xp = game::xg1 = game::xg2 = game::xg3 = 22;
    game::yp = game::yg1 = game::yg2 = game::yg3 = 12;
    game::xg4 = 22;
    game::yg4 = 13;  // next to the player: stays out
    ic::shorties::gotoxy(22, 12);
    game::coutchar(1);  // the white ghost that stepped onto the player
    game::ghostcheck();
    EXPECT_EQ(game::livescount, 3);
    EXPECT_EQ(game::xp, 22);
    EXPECT_EQ(game::yp, 12);
    EXPECT_EQ(game::xg1, 15);
    EXPECT_EQ(game::yg1, 11);
    EXPECT_EQ(game::xg2, 14);
    EXPECT_EQ(game::xg3, 13);
    EXPECT_EQ(game::xg4, 22);
    EXPECT_EQ(game::yg4, 13);
    EXPECT_EQ(game::imbacount, 20);
    EXPECT_EQ(game::highscore, 0);
    // Home in their own colours, the meeting cell not redrawn.
    EXPECT_EQ(attrAt(15, 11), 0x0C);
    EXPECT_EQ(attrAt(14, 14), 0x0D);
    EXPECT_EQ(attrAt(13, 14), 0x0B);
    EXPECT_EQ(chAt(22, 12), 0x02);
    EXPECT_EQ(attrAt(22, 12), 0x0F);
}

TEST_F(CollisionsTest, ImbaMeetingOnGhost1sHomeLeavesItThere) {
    game::imbacount = 1;
    game::xp = 15;
    game::yp = 11;
    game::ghostcheck();
    EXPECT_EQ(game::xg1, 15);
    EXPECT_EQ(game::yg1, 11);
    EXPECT_EQ(game::livescount, 3);
    // Next call, still on the same cell: home again, no life lost.
    game::ghostcheck();
    EXPECT_EQ(game::livescount, 3);
    // Out of imba mode the same meeting costs a life.
    game::imbacount = 0;
    game::ghostcheck();
    EXPECT_EQ(game::livescount, 2);
}

TEST_F(CollisionsTest, LivesDisplayAfterEachLoss) {
    const std::string x(1, '\x01');
    game::lives();
    EXPECT_EQ(cellsAt(17, 28, 10), "Lives: " + x + x + x);
    const std::string after[] = {x + x + " ", x + "  ", "   "};
    for (const std::string& want : after) {
        game::xp = game::xg2;
        game::yp = game::yg2;
        game::ghostcheck();
        EXPECT_EQ(cellsAt(24, 28, 3), want) << game::livescount;
        for (int c = 24; c < 27; ++c) EXPECT_EQ(attrAt(c, 28), 0x0E);
    }
    EXPECT_EQ(game::livescount, 0);
}

TEST_F(CollisionsTest, LivesDrawsNothingForOtherCounts) {
    for (int count : {4, -1, 1000}) {
        game::livescount = count;
        ic::shorties::gotoxy(3, 3);
        game::lives();
        EXPECT_EQ(cellsAt(24, 28, 3), "   ");
        EXPECT_EQ(game::screen().cursorX(), 3);
        EXPECT_EQ(game::screen().cursorY(), 3);
    }
}

}  // namespace
