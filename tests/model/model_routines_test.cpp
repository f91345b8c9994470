// The model's routines on set-up states, against the cases the rules work
// through by hand; a replay agreement is only worth as much as these.
#include <gtest/gtest.h>

#include "tests/model/game_model.h"

namespace model {
namespace {

// gtest builds a new fixture for each test, so no test sees another's changes. SetUp() runs
// aufbau() once; a test then overwrites positions, block or counters by hand and calls a single
// routine on them.
struct Routines : ::testing::Test {
    Game g{{}};
    void SetUp() override { g.aufbau(); }
};

// sperre() writes block only when the map value is 1 or 2; a shut cell leaves the previous answer
// standing. Cell (14,12) is shut for the player (last argument 0) and open for ghosts (1), so the
// same coordinates first write nothing and then a 1.
TEST_F(Routines, SperreWritesOnlyOpenAndTunnelAnswers) {
    g.block = 0;
    g.sperre(14, 12, 0);
    EXPECT_EQ(g.block, 0);
    g.sperre(14, 12, 1);
    EXPECT_EQ(g.block, 1);
    g.sperre(1, 1, 1);
    EXPECT_EQ(g.block, 1);   // a wall leaves the old answer
    g.sperre(2, 14, 0);
    EXPECT_EQ(g.block, 2);
    g.sperre(-3, 40, 0);
    EXPECT_EQ(g.block, 2);
}

TEST_F(Routines, Ghost1StepsDownIntoTheDoor) {
    g.block = 0;
    g.ghost1ai();
    EXPECT_EQ(g.xg[1], 15);
    EXPECT_EQ(g.yg[1], 12);
}

// The player is 20 columns to the right and 15 rows up. The value left in block counts as input:
// from 0 the ghost climbs to row 23, from 1 it picks right and stays on row 24.
TEST_F(Routines, Ghost1Stage2ProbesTheOppositeCell) {
    g.xg[1] = 2, g.yg[1] = 24, g.xp = 22, g.yp = 9;
    g.block = 0;
    g.ghost1ai();
    EXPECT_EQ(g.xg[1], 2);
    EXPECT_EQ(g.yg[1], 23);
    g.xg[1] = 2, g.yg[1] = 24;
    g.block = 1;
    g.ghost1ai();
    EXPECT_EQ(g.xg[1], 2);
    EXPECT_EQ(g.yg[1], 24);   // right was taken on the stale answer and refused
}

TEST_F(Routines, Ghost1WaitsAboveAWall) {
    g.xg[1] = 13, g.yg[1] = 6, g.xp = 13, g.yp = 9;
    for (int i = 0; i < 3; ++i) {
        // block is reset before each call, because a leftover 1 would pass for an open cell.
        g.block = 0;
        g.ghost1ai();
        EXPECT_EQ(g.xg[1], 13);
        EXPECT_EQ(g.yg[1], 6);
    }
}

// Both distances are zero here, so block alone decides: 0 lets the ghost go down to row 12, a
// stale 1 keeps it on row 11.
TEST_F(Routines, Ghost1OnThePlayersCell) {
    g.xg[1] = 15, g.yg[1] = 11, g.xp = 15, g.yp = 11;
    g.block = 0;
    g.ghost1ai();
    EXPECT_EQ(g.yg[1], 12);
    g.xg[1] = 15, g.yg[1] = 11;
    g.block = 1;
    g.ghost1ai();
    EXPECT_EQ(g.yg[1], 11);
}

TEST_F(Routines, TunnelBothWaysRedrawsTheCellLeft) {
    int x = 3, y = 14;
    g.step(x, y, kLeft, 5, 0);
    EXPECT_EQ(x, 26);
    EXPECT_EQ(y, 14);
    EXPECT_EQ(g.screen().ch(3, 14), ' ');
    EXPECT_EQ(g.screen().ch(26, 14), 0x01);
    // Now x is 26 and the last argument 1 makes this a ghost's step: right into (27,14) comes out
    // at column 3.
    g.step(x, y, kRight, 2, 1);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(g.links, 1);   // a ghost's step leaves the flags alone
}

TEST_F(Routines, DotEatenWhenThePlayerStepsOffEvenIfBlocked) {
    int x = 2, y = 2;
    const int before = g.highscore;
    g.step(x, y, kUp, 5, 0);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(g.highscore, before + 10);
    EXPECT_EQ(g.oben, 1);
    EXPECT_EQ(g.links, 0);
    // The first step has already taken the dot, so the score stays at before + 10 and does not
    // reach before + 20.
    g.step(x, y, kUp, 5, 0);
    EXPECT_EQ(g.highscore, before + 10);
}

TEST_F(Routines, AGhostRedrawsAnUneatenPelletAsADot) {
    int x = 2, y = 4;
    g.step(x, y, kDown, 3, 1);
    EXPECT_EQ(g.screen().ch(2, 4), '.');
    EXPECT_EQ(g.screen().attr(2, 4), 0x08);
    EXPECT_EQ(g.imbacount, 0);
    // step() moved x and y along with the ghost, so the player needs coordinates of its own on the
    // same cell. The pellet still counts although it now looks like a dot, and sets imbacount to
    // 50.
    int px = 2, py = 4;
    g.step(px, py, kUp, 5, 0);
    EXPECT_EQ(g.imbacount, 50);
}

TEST_F(Routines, Ghost4InACornerStaysWithoutAStaleAnswer) {
    g.xg[4] = 2, g.yg[4] = 2;
    for (int i = 0; i < 20; ++i) {
        g.block = 0;
        g.ghost4ai();
        EXPECT_EQ(g.xg[4], 2);
        EXPECT_EQ(g.yg[4], 2);
    }
}

TEST_F(Routines, LifeLossPutsEveryoneBackAndCostsOneLife) {
    g.xp = 7, g.yp = 21;
    g.xg[2] = 7, g.yg[2] = 21;
    g.xg[3] = 7, g.yg[3] = 21;
    // Two ghosts stand on the player, yet one call takes livescount from 3 to 2 and not to 1.
    g.ghostcheck();
    EXPECT_EQ(g.livescount, 2);
    EXPECT_EQ(g.xp, 15);
    EXPECT_EQ(g.yp, 21);
    EXPECT_EQ(g.xg[3], 13);
    EXPECT_EQ(g.screen().ch(24, 28), 0x01);
    EXPECT_EQ(g.screen().ch(26, 28), ' ');
    EXPECT_EQ(g.screen().ch(7, 21), ' ');   // the dot's picture is gone, the dot is not
    EXPECT_TRUE(g.dotLeft(7, 21));
}

TEST_F(Routines, ImbaMeetingSendsEachGhostHomeInItsOwnColour) {
    g.imbacount = 10;
    g.xp = 15, g.yp = 11;
    // Ghost 1's home is (15,11), the very cell of the meeting, so it ends where it was; ghost 2
    // goes back to (14,14).
    g.xg[1] = 15, g.yg[1] = 11;
    g.xg[2] = 15, g.yg[2] = 11;
    g.ghostcheck();
    EXPECT_EQ(g.livescount, 3);
    EXPECT_EQ(g.xg[1], 15);
    EXPECT_EQ(g.yg[1], 11);
    EXPECT_EQ(g.xg[2], 14);
    EXPECT_EQ(g.yg[2], 14);
    EXPECT_EQ(g.screen().attr(14, 14), 0x0D);
    EXPECT_EQ(g.screen().attr(15, 11), 0x0C);
}

TEST_F(Routines, LivesBeyondThreeDrawNothing) {
    g.livescount = 7;
    g.lives();
    EXPECT_EQ(g.screen().ch(24, 28), 0x01);   // still the picture of level setup
    g.livescount = 0;
    g.lives();
    EXPECT_EQ(g.screen().ch(24, 28), ' ');
}

TEST_F(Routines, LevelSetupScreen) {
    const Screen& s = g.screen();
    EXPECT_EQ(s.width(), 30);
    EXPECT_EQ(s.height(), 31);
    EXPECT_EQ(s.ch(10, 17), ' ');   // the banner is gone after the jingle
    EXPECT_EQ(s.attr(10, 17), 0x0E);
    EXPECT_EQ(s.ch(7, 29), '1');
    EXPECT_EQ(s.attr(7, 29), 0x0F);
    EXPECT_EQ(s.ch(15, 21), 0x01);
    EXPECT_EQ(s.attr(15, 11), 0x0C);
    EXPECT_EQ(s.attr(15, 14), 0x06);
    EXPECT_EQ(s.ch(1, 28), 'S');
    EXPECT_EQ(s.ch(17, 28), 'L');
    EXPECT_EQ(s.attr(0, 0), 0x08);
    EXPECT_EQ(s.cursorX(), 20);
    EXPECT_EQ(s.cursorY(), 17);
}

}  // namespace
}  // namespace model
