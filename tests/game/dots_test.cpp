// Dots, power pellets, dot keys and the score.
#include <set>
#include <utility>
#include <vector>

#include "tests/game/game_fixture.h"

namespace {

// Each test starts with no dot eaten. In punktefeld a 1 marks an uneaten dot and a 0 an eaten one,
// at the key that punkte leaves in yxblock, so a check of that table must follow the punkte call
// for the same cell.
class DotsTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game::fillDots();
    }
};

// The dot cells row by row, as the rules list them.
std::set<std::pair<int, int>> dotCells() {
    std::set<std::pair<int, int>> s;
    // Both ends of a run count: run(21, 2, 4) gives three cells.
    auto run = [&](int y, int from, int to) {
        for (int x = from; x <= to; ++x) s.insert({x, y});
    };
    auto at = [&](int y, std::vector<int> xs) {
        for (int x : xs) s.insert({x, y});
    };
    for (int y : {2, 19}) { run(y, 2, 13); run(y, 16, 27); }
    for (int y : {3, 4, 5, 20}) at(y, {2, 7, 13, 16, 22, 27});
    for (int y : {6, 25}) run(y, 2, 27);
    for (int y : {7, 8}) at(y, {2, 7, 10, 19, 22, 27});
    for (int y : {9, 23}) { run(y, 2, 7); run(y, 10, 13); run(y, 16, 19); run(y, 22, 27); }
    for (int y = 10; y <= 18; ++y) at(y, {7, 22});
    run(21, 2, 4); run(21, 7, 13); run(21, 16, 22); run(21, 25, 27);
    at(22, {4, 7, 10, 19, 22, 25});
    at(24, {2, 13, 16, 27});
    return s;
}

using game::isPellet;

// The key comes back through the global yxblock, so each call overwrites the one before.
int keyOf(int x, int y) {
    game::punkte(x, y, 2);  // a flag that changes nothing
    return game::yxblock;
}

// Columns below 10 give y * 100 + x, the others y * 1000 + x: (7, 10) is 1007 and (13, 2) is 2013.
TEST_F(DotsTest, DotKeysFollowTheDigitsOfRowAndColumn) {
    EXPECT_EQ(keyOf(2, 2), 202);
    EXPECT_EQ(keyOf(13, 2), 2013);
    EXPECT_EQ(keyOf(7, 10), 1007);
    EXPECT_EQ(keyOf(27, 25), 25027);
    EXPECT_EQ(keyOf(0, 0), 0);
    EXPECT_EQ(keyOf(29, 30), 30029);
}

// Two cells sharing a key would share one dot. The last two digits of a key are always the column,
// which also tells how far the row was shifted, so 30 columns by 31 rows give 930 different keys.
TEST_F(DotsTest, DotKeysAreDistinctAndTheDotKeysFitTheTable) {
    std::set<int> keys;
    for (int y = 0; y <= 30; ++y)
        for (int x = 0; x <= 29; ++x) keys.insert(keyOf(x, y));
    EXPECT_EQ(keys.size(), 30u * 31u);

    int largest = 0;
    for (auto [x, y] : dotCells()) largest = std::max(largest, keyOf(x, y));
    EXPECT_EQ(largest, 25027);
    EXPECT_LT(largest, game::kDotKeys);
    // Every cell of the maze rows keys inside the table.
    for (int y = 0; y <= 25; ++y)
        for (int x = 0; x <= 29; ++x) EXPECT_LT(keyOf(x, y), game::kDotKeys) << x << "," << y;
}

TEST_F(DotsTest, PlayerEatsExactlyTheDotCellsOnce) {
    const auto dots = dotCells();
    // The score sums below rest on this count: 224 dots at 10 points make 2240.
    ASSERT_EQ(dots.size(), 224u);
    for (int y = 0; y <= 30; ++y)
        for (int x = 0; x <= 29; ++x) {
            const int before = game::highscore;
            // A mark that neither outcome writes, so an untouched last can be told from one set to
            // a blank.
            game::last = '?';
            game::punkte(x, y, 0);
            const bool dot = dots.count({x, y}) > 0;
            EXPECT_EQ(game::highscore - before, dot ? 10 : 0) << x << "," << y;
            // lastchar sets the blank for an eaten dot; elsewhere last stays.
            EXPECT_EQ(game::last, dot ? ' ' : '?') << x << "," << y;
            // Only dot keys are looked up, since rows below the maze give keys up to 30029, past
            // the range checked against kDotKeys.
            if (dot) {
                EXPECT_EQ(game::punktefeld[game::yxblock], 0);
            }
        }
    EXPECT_EQ(game::highscore, 2240);
    EXPECT_EQ(game::highscorecount, 2240);

    // A second round finds every dot eaten.
    for (auto [x, y] : dots) game::punkte(x, y, 0);
    EXPECT_EQ(game::highscore, 2240);
}

TEST_F(DotsTest, PowerPelletsStartImbaModeAndRestartIt) {
    int pellets = 0;
    for (auto [x, y] : dotCells()) {
        // Starting from 7 shows that a pellet sets the count to 50 instead of adding to it, and
        // that a plain dot leaves it alone.
        game::imbacount = 7;
        game::punkte(x, y, 0);
        EXPECT_EQ(game::imbacount, isPellet(x, y) ? 50 : 7) << x << "," << y;
        pellets += isPellet(x, y);
    }
    EXPECT_EQ(pellets, 4);

    // An eaten pellet does nothing more.
    game::imbacount = 3;
    game::punkte(2, 4, 0);
    EXPECT_EQ(game::imbacount, 3);

    // The length comes from imba.
    game::fillDots();
    // The refill above is needed because the loop has already eaten the pellet at (27, 21).
    game::imba = 9;
    game::punkte(27, 21, 0);
    EXPECT_EQ(game::imbacount, 9);
}

TEST_F(DotsTest, GhostOnAnUneatenDotOrPelletMarksADotAndEatsNothing) {
    struct Case { int x, y; char last; } const cases[] = {
        {2, 2, '.'}, {2, 4, '.'}, {27, 21, '.'}, {22, 14, '.'},
        {15, 21, ' '}, {15, 11, ' '}, {1, 1, ' '},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a '.' can only come from this call and not from the case
        // before.
        game::last = ' ';
        game::imbacount = 0;
        game::punkte(c.x, c.y, 1);
        EXPECT_EQ(game::last, c.last) << c.x << "," << c.y;
        EXPECT_EQ(game::imbacount, 0);
        if (c.last == '.') {
            EXPECT_EQ(game::punktefeld[game::yxblock], 1);  // still uneaten
        }
    }
    EXPECT_EQ(game::highscore, 0);
    EXPECT_EQ(game::highscorecount, 0);

    // Once the player has eaten it, a ghost leaves a blank.
    game::punkte(2, 2, 0);
    game::last = ' ';
    game::punkte(2, 2, 1);
    EXPECT_EQ(game::last, ' ');
}

TEST_F(DotsTest, LastcharIgnoresOtherFlags) {
    // lastchar takes no position, so the key of the dot at (2, 2) is set by hand.
    game::yxblock = 202;
    game::last = 'x';
    game::lastchar(2);
    game::lastchar(-1);
    EXPECT_EQ(game::last, 'x');
    EXPECT_EQ(game::punktefeld[202], 1);
    EXPECT_EQ(game::highscore, 0);
}

TEST_F(DotsTest, ScoreIsWrittenAfterTheLabelInWhite) {
    // level draws the labels that score leaves in place; the number starts at column 7, right
    // after "Score:".
    game::level();
    game::score();
    EXPECT_EQ(game::cellsAt(1, 28, 8), "Score:0 ");
    EXPECT_EQ(game::attrAt(7, 28), 0x0F);
    EXPECT_EQ(game::attrAt(8, 28), 0x08);

    // This is 255 times the 2240 points of a full board. Its six digits fill columns 7 to 12,
    // leaving four blanks before "Lives:" at column 17.
    game::highscore = 571200;  // the largest score a game can reach
    game::score();
    EXPECT_EQ(game::cellsAt(1, 28, 22), "Score:571200    Lives:");
    for (int x = 7; x < 13; ++x) EXPECT_EQ(game::attrAt(x, 28), 0x0F);
}

}  // namespace
