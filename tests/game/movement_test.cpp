// The movement step: order of its stages, the redraw, the tunnel, and the
// glyphs and colours of the movers.
#include "tests/game/game_fixture.h"

namespace {

using game::attrAt;
using game::chAt;

class MovementTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game::level();
        game::fillDots();
    }
};

int flags() { return game::oben * 1000 + game::unten * 100 + game::links * 10 + game::rechts; }

TEST_F(MovementTest, PlayerEatsTheDotOfTheCellItLeaves) {
    game::xp = 13;
    game::yp = 21;
    game::links = 1;
    game::steuerunglinks(game::xp, game::yp, 5, 0);
    EXPECT_EQ(game::xp, 12);
    EXPECT_EQ(game::yp, 21);
    EXPECT_EQ(game::highscore, 10);  // the dot of (13,21), not the one of (12,21)
    EXPECT_EQ(chAt(13, 21), ' ');
    EXPECT_EQ(attrAt(13, 21), 0x08);
    EXPECT_EQ(chAt(12, 21), 0x01);
    EXPECT_EQ(attrAt(12, 21), 0x0E);
    EXPECT_EQ(game::block, 1);
    EXPECT_EQ(game::xgh, 12);
    EXPECT_EQ(game::ygh, 21);
}

TEST_F(MovementTest, BlockedStepEatsAndRecordsTheDirectionButDrawsNothing) {
    game::xp = 8;
    game::yp = 21;
    game::links = 1;
    game::block = 1;  // a stale answer must not let the step through
    game::steuerungunten(game::xp, game::yp, 5, 0);
    EXPECT_EQ(game::xp, 8);
    EXPECT_EQ(game::yp, 21);
    EXPECT_EQ(game::block, 0);
    EXPECT_EQ(game::highscore, 10);
    EXPECT_EQ(flags(), 100);
    EXPECT_EQ(game::xgh, 8);
    EXPECT_EQ(game::ygh, 22);
    // Nothing drawn: the dot picture stays and no glyph appears.
    EXPECT_EQ(chAt(8, 21), '.');
    EXPECT_EQ(chAt(8, 22), 0xDB);
}

TEST_F(MovementTest, EachPlayerStepSetsItsOwnFlagOnly) {
    struct Case { void (*step)(int&, int&, int, int); int flags; } const cases[] = {
        {game::steuerungoben, 1000}, {game::steuerungunten, 100},
        {game::steuerunglinks, 10}, {game::steuerungrechts, 1},
    };
    for (const Case& c : cases) {
        game::oben = game::unten = game::links = game::rechts = 1;
        int x = 1, y = 1;  // in the wall: every step is blocked
        c.step(x, y, 5, 0);
        EXPECT_EQ(flags(), c.flags);
        // A ghost's step leaves the player's flags alone.
        c.step(x, y, 1, 1);
        EXPECT_EQ(flags(), c.flags);
    }
}

TEST_F(MovementTest, TunnelCarriesAMoverToTheFarEnd) {
    game::xp = 3;
    game::yp = 14;
    game::steuerunglinks(game::xp, game::yp, 5, 0);
    EXPECT_EQ(game::xp, 26);
    EXPECT_EQ(game::yp, 14);
    EXPECT_EQ(game::block, 2);
    EXPECT_EQ(chAt(3, 14), ' ');
    EXPECT_EQ(chAt(2, 14), ' ');  // nobody stands on the tunnel cell
    EXPECT_EQ(chAt(26, 14), 0x01);

    game::steuerungrechts(game::xp, game::yp, 5, 0);
    EXPECT_EQ(game::xp, 3);
    EXPECT_EQ(game::yp, 14);
    EXPECT_EQ(chAt(26, 14), ' ');
    EXPECT_EQ(chAt(27, 14), ' ');
    EXPECT_EQ(chAt(3, 14), 0x01);

    // A ghost goes through as well.
    game::xg3 = 26;
    game::yg3 = 14;
    game::steuerungrechts(game::xg3, game::yg3, 3, 1);
    EXPECT_EQ(game::xg3, 3);
    EXPECT_EQ(chAt(3, 14), 0x02);
    EXPECT_EQ(attrAt(3, 14), 0x0B);
}

TEST_F(MovementTest, UpAndDownNeverUseATunnelAnswer) {
    // Steps up and down treat a tunnel answer as blocked.
    int x = 2, y = 15;
    game::steuerungoben(x, y, 5, 0);
    EXPECT_EQ(game::block, 2);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 15);
    y = 13;
    game::steuerungunten(x, y, 2, 1);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 13);
}

TEST_F(MovementTest, GhostLeavingAnUneatenDotOrPelletRedrawsADot) {
    struct Case { int x, y; void (*step)(int&, int&, int, int); char left; } const cases[] = {
        {2, 3, game::steuerungoben, '.'},     // a dot
        {2, 4, game::steuerungoben, '.'},     // a pellet: "." not "O"
        {15, 11, game::steuerunglinks, ' '},  // no dot
    };
    for (const Case& c : cases) {
        game::xg2 = c.x;
        game::yg2 = c.y;
        c.step(game::xg2, game::yg2, 2, 1);
        EXPECT_EQ(chAt(c.x, c.y), c.left) << c.x << "," << c.y;
        EXPECT_EQ(attrAt(c.x, c.y), 0x08);
        EXPECT_EQ(chAt(game::xg2, game::yg2), 0x02);
        EXPECT_EQ(attrAt(game::xg2, game::yg2), 0x0D);
    }
    EXPECT_EQ(game::highscore, 0);
    EXPECT_EQ(game::imbacount, 0);

    // After the player has eaten it, a ghost leaves a blank.
    game::xp = 13;
    game::yp = 2;
    game::steuerunglinks(game::xp, game::yp, 5, 0);
    game::xg1 = 13;
    game::yg1 = 2;
    game::steuerungrechts(game::xg1, game::yg1, 1, 1);
    EXPECT_EQ(chAt(13, 2), ' ');
}

TEST_F(MovementTest, GhostWalksThroughTheDoorThePlayerCannot) {
    int x = 15, y = 11;
    game::steuerungunten(x, y, 5, 0);
    EXPECT_EQ(y, 11);
    game::steuerungunten(x, y, 1, 1);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(chAt(15, 12), 0x02);
}

TEST_F(MovementTest, CoutcharDrawsEachMoverInItsColour) {
    struct Case { int figur; int colour; int imbaColour; unsigned char glyph; } const cases[] = {
        {1, 12, 15, 0x02}, {2, 13, 15, 0x02}, {3, 11, 15, 0x02}, {4, 6, 15, 0x02}, {5, 14, 14, 0x01},
    };
    for (const Case& c : cases) {
        for (int imba : {0, 1}) {
            game::imbacount = imba;
            ic::shorties::gotoxy(1, 27);
            game::coutchar(c.figur);
            EXPECT_EQ(chAt(1, 27), c.glyph) << c.figur;
            EXPECT_EQ(attrAt(1, 27), imba ? c.imbaColour : c.colour) << c.figur;
        }
    }
    // Other codes draw nothing.
    for (int figur : {0, 6, -1}) {
        ic::shorties::gotoxy(2, 27);
        game::coutchar(figur);
        EXPECT_EQ(chAt(2, 27), ' ') << figur;
        EXPECT_EQ(game::screen().cursorX(), 2);
    }
}

TEST_F(MovementTest, LeavingRedrawsEvenOverAnotherMover) {
    // Ghost 1 and ghost 2 share (15,11); ghost 2 steps away and blanks it.
    game::xg1 = game::xg2 = 15;
    game::yg1 = game::yg2 = 11;
    ic::shorties::gotoxy(15, 11);
    game::coutchar(1);
    game::steuerungrechts(game::xg2, game::yg2, 2, 1);
    EXPECT_EQ(chAt(15, 11), ' ');
    EXPECT_EQ(chAt(16, 11), 0x02);
}

}  // namespace
