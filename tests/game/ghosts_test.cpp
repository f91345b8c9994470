// Ghost homes and the four movement rules.
#include <functional>

#include "tests/game/game_fixture.h"

namespace {

using game::attrAt;
using game::chAt;

// The generator's rule, kept beside the real one so that a test knows the
// next value before the game draws it.
class RandMirror {
public:
    // The value of the k-th draw from now, k from 1.
    int peek(int k = 1) const {
        unsigned s = state_;
        for (int i = 0; i < k; ++i) s = next(s);
        return static_cast<int>((s >> 16) & 0x7FFF);
    }
    // Draws one value from the game's generator, checked against ours.
    void draw() {
        EXPECT_EQ(ic::platform::rand(), peek());
        state_ = next(state_);
    }
    // Follows n draws that the game made.
    void gameDrew(int n) {
        for (int i = 0; i < n; ++i) state_ = next(state_);
    }
    // Draws until the game's next draw modulo 40 satisfies want.
    void skipUntil(const std::function<bool(int)>& want) {
        skipUntil([&](int a, int) { return want(a); });
    }
    // The same for the next two draws.
    void skipUntil(const std::function<bool(int, int)>& want) {
        for (int i = 0; i < 100000 && !want(peek(1) % 40, peek(2) % 40); ++i) draw();
        ASSERT_TRUE(want(peek(1) % 40, peek(2) % 40));
    }

private:
    static unsigned next(unsigned s) { return s * 214013u + 2531011u; }
    unsigned state_ = 1;
};

class GhostsTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game::level();
        game::fillDots();
    }
    RandMirror rng;
};

using game::Cell;

void placeGhost1(Cell g, Cell player, int block) {
    game::xg1 = g.x;
    game::yg1 = g.y;
    game::xp = player.x;
    game::yp = player.y;
    game::block = block;
}

TEST_F(GhostsTest, HomeRoutinesPlaceAndDrawEachGhostInItsOwnColour) {
    struct Case { void (*home)(); int* x; int* y; Cell cell; int colour; } const cases[] = {
        {game::ghost1, &game::xg1, &game::yg1, {15, 11}, 0x0C},
        {game::ghost2, &game::xg2, &game::yg2, {14, 14}, 0x0D},
        {game::ghost3, &game::xg3, &game::yg3, {13, 14}, 0x0B},
        {game::ghost4, &game::xg4, &game::yg4, {15, 14}, 0x06},
    };
    for (const Case& c : cases) {
        *c.x = 2;
        *c.y = 2;
        game::imbacount = 30;  // the home colour is the ghost's own even now
        c.home();
        EXPECT_EQ(*c.x, c.cell.x);
        EXPECT_EQ(*c.y, c.cell.y);
        EXPECT_EQ(chAt(c.cell.x, c.cell.y), 0x02);
        EXPECT_EQ(attrAt(c.cell.x, c.cell.y), c.colour);
        // The cell it came from is left as it was.
        EXPECT_EQ(chAt(2, 2), '.');
    }
}

TEST_F(GhostsTest, Ghost1StepsDownIntoTheDoorTowardsThePlayer) {
    placeGhost1({15, 11}, {15, 21}, 0);
    game::ghost1ai();
    EXPECT_EQ(game::xg1, 15);
    EXPECT_EQ(game::yg1, 12);
}

TEST_F(GhostsTest, Ghost1StatedCases) {
    struct Case { Cell ghost, player; int block; Cell after; const char* why; } const cases[] = {
        // Right is a wall; the cell below lets it choose up.
        {{2, 24}, {22, 9}, 0, {2, 23}, "stage 2 probes below and goes up"},
        // A held 1 lets the wall to the right pass the first probe.
        {{2, 24}, {22, 9}, 1, {2, 24}, "stage 1 accepts the wall and waits"},
        // Below is a wall; the open cell above decides a move down, refused.
        {{13, 6}, {13, 9}, 0, {13, 6}, "stage 2 chooses the blocked cell"},
        // On the player's cell: the first open cell of up, down, left, right.
        {{15, 11}, {15, 11}, 0, {15, 12}, "stage 3 goes down into the door"},
        {{15, 11}, {15, 11}, 1, {15, 11}, "stage 3 accepts the wall above"},
        // The tunnel cell is never accepted: stage 3 ends on the right.
        {{3, 14}, {2, 19}, 0, {4, 14}, "never into the tunnel"},
        {{3, 14}, {2, 19}, 1, {4, 14}, "never into the tunnel, block 1"},
    };
    for (const Case& c : cases) {
        placeGhost1(c.ghost, c.player, c.block);
        game::ghost1ai();
        EXPECT_EQ(game::xg1, c.after.x) << c.why;
        EXPECT_EQ(game::yg1, c.after.y) << c.why;
    }
}

TEST_F(GhostsTest, Ghost1WaitsAtAWallAsLongAsThePlayerStaysBeyondIt) {
    placeGhost1({13, 6}, {13, 9}, 0);
    for (int tick = 0; tick < 5; ++tick) {
        game::block = 0;
        game::ghost1ai();
        EXPECT_EQ(game::xg1, 13);
        EXPECT_EQ(game::yg1, 6);
    }
    // Its offset to the player is left in xgh and ygh only until the step:
    // the refused step down leaves its target there.
    EXPECT_EQ(game::xgh, 13);
    EXPECT_EQ(game::ygh, 7);
}

TEST_F(GhostsTest, Ghost1HorizontalFirstAndEachWay) {
    // Player to the left on the same row of the corridor.
    placeGhost1({19, 11}, {10, 11}, 0);
    game::ghost1ai();
    EXPECT_EQ(game::xg1, 18);
    // Player above in the same column, open cell above.
    placeGhost1({7, 12}, {7, 2}, 0);
    game::ghost1ai();
    EXPECT_EQ(game::yg1, 11);
    // Player to the right and below: right first.
    placeGhost1({10, 11}, {19, 17}, 0);
    game::ghost1ai();
    EXPECT_EQ(game::xg1, 11);
    EXPECT_EQ(game::yg1, 11);
    // Ghost 1 draws no random numbers.
    rng.draw();
}

// Every one of the 40 values of ghosts 2 and 3, on a crossing where all
// four ways are open.
TEST_F(GhostsTest, Ghosts2And3StepByTheUnevenRanges) {
    for (int figur : {2, 3}) {
        int& x = figur == 2 ? game::xg2 : game::xg3;
        int& y = figur == 2 ? game::yg2 : game::yg3;
        for (int r = 0; r < 40; ++r) {
            rng.skipUntil([r](int v) { return v == r; });
            x = 7;
            y = 6;
            if (figur == 2) game::ghost2ai();
            else game::ghost3ai();
            rng.gameDrew(1);
            const Cell want = r <= 10 ? Cell{7, 5} : r <= 20 ? Cell{6, 6} : r <= 30 ? Cell{8, 6} : Cell{7, 7};
            EXPECT_EQ(x, want.x) << "ghost " << figur << " r " << r;
            EXPECT_EQ(y, want.y) << "ghost " << figur << " r " << r;
            EXPECT_EQ(attrAt(x, y), figur == 2 ? 0x0D : 0x0B);
        }
    }
}

TEST_F(GhostsTest, Ghosts2And3AtTheTunnelEnd) {
    struct Case { int from, to; Cell after; } const cases[] = {
        {11, 20, {26, 14}},  // left: through the tunnel
        {0, 10, {3, 14}},    // up: a wall
        {31, 39, {3, 14}},   // down: a wall
        {21, 30, {4, 14}},   // right
    };
    for (int figur : {2, 3}) {
        int& x = figur == 2 ? game::xg2 : game::xg3;
        int& y = figur == 2 ? game::yg2 : game::yg3;
        for (const Case& c : cases) {
            rng.skipUntil([&](int v) { return v >= c.from && v <= c.to; });
            x = 3;
            y = 14;
            game::block = 1;  // ghosts 2 and 3 never probe
            if (figur == 2) game::ghost2ai();
            else game::ghost3ai();
            rng.gameDrew(1);
            EXPECT_EQ(x, c.after.x) << figur << " " << c.from;
            EXPECT_EQ(y, c.after.y) << figur << " " << c.from;
        }
    }
}

TEST_F(GhostsTest, Ghost4StaysInACornerUnlessBlockHeldOne) {
    // With block 0 every draw that passes the probe points into a wall.
    for (int turn = 0; turn < 40; ++turn) {
        game::xg4 = 2;
        game::yg4 = 2;
        game::block = 0;
        game::ghost4ai();
        EXPECT_EQ(game::xg4, 2);
        EXPECT_EQ(game::yg4, 2);
    }
    // With block 1 a first draw of right or down passes and moves.
    device::resetRand();
    rng = RandMirror();
    struct Case { int from, to; Cell after; } const cases[] = {
        {21, 30, {3, 2}}, {31, 39, {2, 3}}, {0, 10, {2, 2}}, {11, 20, {2, 2}},
    };
    for (const Case& c : cases) {
        rng.skipUntil([&](int v) { return v >= c.from && v <= c.to; });
        game::xg4 = 2;
        game::yg4 = 2;
        game::block = 1;
        game::ghost4ai();
        rng.gameDrew(1);  // exactly one draw: the first probe passed
        EXPECT_EQ(game::xg4, c.after.x) << c.from;
        EXPECT_EQ(game::yg4, c.after.y) << c.from;
    }
}

TEST_F(GhostsTest, Ghost4RedrawsAfterAFailedProbeAndTakesTheTunnel) {
    // A right draw probes the tunnel cell behind it and fails; the next, a
    // left draw, probes the open cell to the right and passes.
    rng.skipUntil([](int a, int b) { return a >= 21 && a <= 30 && b >= 11 && b <= 20; });
    game::xg4 = 3;
    game::yg4 = 14;
    game::block = 1;  // the tunnel answer replaces it, so the probe fails
    game::ghost4ai();
    rng.gameDrew(2);
    EXPECT_EQ(game::xg4, 26);
    EXPECT_EQ(game::yg4, 14);
    EXPECT_EQ(chAt(26, 14), 0x02);
    EXPECT_EQ(attrAt(26, 14), 0x06);
    EXPECT_EQ(chAt(3, 14), ' ');

    // And back: a right draw at (26,14) probes (25,14) and passes.
    rng.skipUntil([](int a) { return a >= 21 && a <= 30; });
    game::block = 0;
    game::ghost4ai();
    rng.gameDrew(1);
    EXPECT_EQ(game::xg4, 3);
    EXPECT_EQ(game::yg4, 14);
}

TEST_F(GhostsTest, Ghost4InACorridorStepsAlongIt) {
    // On (4,6), row 6 open both ways and walls above and below: with block 0
    // only left and right draws pass their probes.
    for (int turn = 0; turn < 30; ++turn) {
        game::xg4 = 4;
        game::yg4 = 6;
        game::block = 0;
        game::ghost4ai();
        EXPECT_EQ(game::yg4, 6);
        EXPECT_TRUE(game::xg4 == 3 || game::xg4 == 5) << game::xg4;
    }
}

}  // namespace
