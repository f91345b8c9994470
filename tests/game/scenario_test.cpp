// Whole games through gobbla-headless: key scripts in, frames out, checked
// against what the rules of play say must be on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"

namespace {

using support::Frame;

constexpr char32_t kPlayer = U'\u263A';
constexpr char32_t kGhost = U'\u263B';

using support::Cell;

// The player's cell in a frame of play: the one smiley in the maze rows.
std::vector<Cell> players(const Frame& f) { return support::cellsShowing(f, kPlayer); }

// The generator's rule: the n-th value (from 1) since program start.
int randValue(int n) {
    unsigned s = 1;
    for (int i = 0; i < n; ++i) s = s * 214013u + 2531011u;
    return static_cast<int>((s >> 16) & 0x7FFF);
}

const std::string kLives3 = "\u263A\u263A\u263A";

// Level 1's first tick, worked out by hand from the start positions. The
// player steps first (onto an open cell, so block holds 1 for ghost 1),
// then ghost 1 from (15,11) probes (14,11) towards the player and goes left.
// Ghosts 2 and 3 take the first two draws; ghost 4 the third, whose probe
// of the cell behind it passes with the 1 that ghost 3's step left.
TEST(Scenario, FirstTickOfLevel1) {
    ASSERT_EQ(randValue(1) % 40, 1);   // ghost 2: up
    ASSERT_EQ(randValue(2) % 40, 27);  // ghost 3: right
    ASSERT_EQ(randValue(3) % 40, 14);  // ghost 4: left

    struct Case { const char* script; Cell player, ghost1; } const cases[] = {
        {"0 enter\n", {14, 21}, {14, 11}},  // no key: the player heads left
        // An arrow key on the title leaves its code for the first tick.
        {"0 right\n", {16, 21}, {16, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const support::Run r = support::runHeadless(c.script, {"--max-ms", "5500"});
        ASSERT_TRUE(r.parsed);
        EXPECT_EQ(r.endReason, "max-ms");
        const auto ticks = r.framesAt(rules::kTickAt);
        ASSERT_GE(ticks.size(), 1u);
        const Frame& f = *ticks[0];
        EXPECT_EQ(f.t, rules::kFirstTickMs);
        EXPECT_EQ(f.width, rules::kPlayWidth);
        EXPECT_EQ(f.height, rules::kPlayHeight);

        EXPECT_EQ(players(f), std::vector<Cell>{c.player});
        EXPECT_EQ(f.attr(c.player.x, c.player.y), 0x0E);
        EXPECT_EQ(f.ch(15, 21), U' ');
        EXPECT_EQ(f.attr(15, 21), 0x08);

        const struct { Cell at; int attr; } ghosts[] = {
            {c.ghost1, 0x0C},  // ghost 1
            {{14, 13}, 0x0D},  // ghost 2, up from (14,14)
            {{14, 14}, 0x06},  // ghost 3 stepped here from (13,14); ghost 4 on top
        };
        EXPECT_EQ(support::cellsShowing(f, kGhost).size(), 3u);
        for (const auto& g : ghosts) {
            EXPECT_EQ(f.ch(g.at.x, g.at.y), kGhost) << g.at.x << "," << g.at.y;
            EXPECT_EQ(f.attr(g.at.x, g.at.y), g.attr) << g.at.x << "," << g.at.y;
        }
        for (Cell left : {Cell{15, 11}, Cell{13, 14}, Cell{15, 14}}) {
            EXPECT_EQ(f.ch(left.x, left.y), U' ');
            EXPECT_EQ(f.attr(left.x, left.y), 0x08);
        }

        // The banner is gone, its blanks in the player's yellow.
        EXPECT_EQ(f.cells(10, 17, 10), "          ");
        for (int x = 10; x < 20; ++x) EXPECT_EQ(f.attr(x, 17), 0x0E);
        // Status values: score, lives, level.
        EXPECT_EQ(f.cells(0, 28, 10), " Score:0  ");
        EXPECT_EQ(f.attr(7, 28), 0x0F);
        EXPECT_EQ(f.cells(17, 28, 10), "Lives: " + kLives3);
        EXPECT_EQ(f.cells(0, 29, 9), " Level:1 ");
        EXPECT_EQ(f.attr(7, 29), 0x0F);
        // The dot of the start row is still there: nothing is eaten on entry.
        EXPECT_EQ(f.ch(13, 21), U'.');
    }
}

// A route to the power pellet at (2,21), one steering byte per tick (the
// bytes all wait from the start and are read one per tick): left to (7,21),
// up to (7,19), left to (2,19), down to (2,21), and down again into the wall
// below, which eats the pellet in tick 18.
TEST(Scenario, ImbaModeStartsWithThePelletAndLastsFiftyTicks) {
    const std::string K = "75 ", H = "72 ", P = "80 ";
    std::string route = "0 13 ";
    for (int i = 0; i < 8; ++i) route += K;
    route += H + H;
    for (int i = 0; i < 5; ++i) route += K;
    route += P + P + P;
    const support::Run r = support::runHeadless(route + "\n", {"--max-ms", "23000"});
    ASSERT_TRUE(r.parsed);
    const auto ticks = r.framesAt(rules::kTickAt);
    ASSERT_GE(ticks.size(), 100u);

    const std::vector<Cell> path = {
        {14, 21}, {13, 21}, {12, 21}, {11, 21}, {10, 21}, {9, 21}, {8, 21}, {7, 21},
        {7, 20}, {7, 19}, {6, 19}, {5, 19}, {4, 19}, {3, 19}, {2, 19}, {2, 20}, {2, 21},
    };
    for (std::size_t n = 1; n <= 100; ++n) {
        const Frame& f = *ticks[n - 1];
        SCOPED_TRACE("tick " + std::to_string(n));
        // The premise of the route: no ghost catches the player on the way.
        ASSERT_EQ(f.cells(24, 28, 3), kLives3);
        const Cell want = n <= path.size() ? path[n - 1] : Cell{2, 21};
        EXPECT_EQ(players(f), std::vector<Cell>{want});
        EXPECT_EQ(f.attr(want.x, want.y), 0x0E);  // yellow in imba mode too
        // Each tick from the third eats the dot of the cell left behind; the
        // blocked step of tick 18 eats the pellet.
        const int dots = n < 3 ? 0 : n <= 17 ? static_cast<int>(n) - 2 : 16;
        EXPECT_EQ(f.cells(7, 28, 4), (std::to_string(dots * 10) + "    ").substr(0, 4));
    }

    // A ghost glyph that appears on a cell in a tick was drawn by that tick's
    // step: white while imba mode is on (ticks 18 to 67), else its own
    // colour. Home cells are left out: a ghost sent home shows its colour.
    int white = 0, coloured = 0;
    for (std::size_t n = 2; n <= 100; ++n) {
        const Frame& before = *ticks[n - 2];
        const Frame& f = *ticks[n - 1];
        const bool imba = n >= 18 && n <= 67;
        for (int y = 2; y <= 25; ++y)
            for (int x = 2; x <= 27; ++x) {
                if (f.ch(x, y) != kGhost) continue;
                if (before.ch(x, y) == kGhost && before.attr(x, y) == f.attr(x, y)) continue;
                const bool home = (x == 15 && y == 11) || (y == 14 && x >= 13 && x <= 15);
                if (home) continue;
                const int a = f.attr(x, y);
                if (imba) {
                    EXPECT_EQ(a, 0x0F) << "tick " << n << " at " << x << "," << y;
                    ++white;
                } else {
                    EXPECT_TRUE(a == 0x0C || a == 0x0D || a == 0x0B || a == 0x06)
                        << "tick " << n << " at " << x << "," << y << " attr " << a;
                    ++coloured;
                }
            }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(coloured, 20);
    // The pellet's cell was never shown as "O" again after tick 18.
    EXPECT_EQ(ticks[17]->ch(2, 21), kPlayer);
}

// Up column 7 to the tunnel row and left through the tunnel: the step from
// (3,14) meets the tunnel cell (2,14) and lands on (26,14); with no more
// bytes the player goes on left to the house wall at (18,14).
TEST(Scenario, PlayerTakesTheTunnel) {
    std::string route = "0 13";
    for (int i = 0; i < 8; ++i) route += " 75";
    for (int i = 0; i < 7; ++i) route += " 72";
    for (int i = 0; i < 5; ++i) route += " 75";
    const support::Run r = support::runHeadless(route + "\n", {"--max-ms", "9500"});
    ASSERT_TRUE(r.parsed);
    const auto ticks = r.framesAt(rules::kTickAt);
    ASSERT_GE(ticks.size(), 28u);

    std::vector<Cell> path;
    for (int x = 14; x >= 7; --x) path.push_back({x, 21});
    for (int y = 20; y >= 14; --y) path.push_back({7, y});
    for (int x = 6; x >= 3; --x) path.push_back({x, 14});
    for (int x = 26; x >= 19; --x) path.push_back({x, 14});
    path.push_back({19, 14});  // blocked by the wall at (18,14)
    ASSERT_EQ(path.size(), 28u);

    for (std::size_t n = 1; n <= 28; ++n) {
        const Frame& f = *ticks[n - 1];
        SCOPED_TRACE("tick " + std::to_string(n));
        ASSERT_EQ(f.cells(24, 28, 3), kLives3);  // the route's premise
        EXPECT_EQ(players(f), std::vector<Cell>{path[n - 1]});
        EXPECT_EQ(f.ch(2, 14), U' ');
        EXPECT_EQ(f.ch(27, 14), U' ');
        // Dots of row 21 from (13,21), of column 7 down from (7,21), (7,14)
        // itself, and (22,14) when the player leaves it in tick 25.
        const int dots = n < 3 ? 0 : n <= 16 ? static_cast<int>(n) - 2 : n < 25 ? 14 : 15;
        EXPECT_EQ(f.cells(7, 28, 4), (std::to_string(dots * 10) + "    ").substr(0, 4));
    }
    // The cell left behind by the tunnel step is blank.
    EXPECT_EQ(ticks[19]->ch(3, 14), U' ');
    EXPECT_EQ(ticks[19]->attr(3, 14), 0x08);
}

// Without a key the player runs left along row 21 to the wall at (7,21),
// eating the seven dots from (13,21) to (7,21) (the last one by the first
// blocked step), and waits there; ghost 1 comes for it. Every loss puts the
// player back on (15,21), still heading left over the eaten dots.
TEST(Scenario, GameLostWithoutAKey) {
    const support::Run r = support::runHeadless("0 enter\n1000000 space\n");
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.endReason, "exit");
    EXPECT_EQ(r.endCode, 0);
    EXPECT_EQ(r.beeps.size(), rules::kJingleTones);  // one level setup only
    const auto ticks = r.framesAt(rules::kTickAt);
    ASSERT_GE(ticks.size(), 10u);

    const std::string lifeRows[] = {kLives3, "\u263A\u263A ", "\u263A  ", "   "};
    int lives = 3;
    std::vector<std::size_t> losses;
    for (std::size_t n = 1; n <= ticks.size(); ++n) {
        const Frame& f = *ticks[n - 1];
        const std::string shown = f.cells(24, 28, 3);
        if (shown != lifeRows[3 - lives]) {
            ASSERT_GT(lives, 0);
            --lives;
            ASSERT_EQ(shown, lifeRows[3 - lives]) << "tick " << n;
            losses.push_back(n);
        }
        if (n >= 9) {
            EXPECT_EQ(f.cells(7, 28, 3), "70 ") << "tick " << n;
        }
    }
    ASSERT_EQ(losses.size(), 3u);
    // The game ends in the tick of the third loss.
    EXPECT_EQ(losses.back(), ticks.size());
    for (std::size_t n : losses) {
        const Frame& f = *ticks[n - 1];
        EXPECT_EQ(f.ch(15, 21), kPlayer) << "tick " << n;
        if (n < ticks.size()) {
            // The next tick goes on to the left from the start cell.
            EXPECT_EQ(players(*ticks[n]), (std::vector<Cell>{{14, 21}})) << "tick " << n + 1;
        }
    }

    // Game over, after the rest of the last tick (its pause included).
    const auto reads = r.framesAt("getch");
    ASSERT_EQ(reads.size(), 1u);
    const Frame& over = *reads[0];
    EXPECT_EQ(over.t, ticks.back()->t + rules::kTickMs);
    EXPECT_EQ(over.cells(10, 14, 10), "Game Over!");
    EXPECT_EQ(over.cells(8, 16, 10), "Score: 70 ");
    for (int x = 10; x < 20; ++x) EXPECT_EQ(over.attr(x, 14), 0x0C);
    for (int x = 8; x < 17; ++x) EXPECT_EQ(over.attr(x, 16), 0x0C);
    int written = 0;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 30; ++x) written += over.ch(x, y) != U' ';
    EXPECT_EQ(written, 9 + 8);  // the non-blank characters of the two lines
    EXPECT_EQ(r.endT, 1000000u);
}

}  // namespace
