// The spine of the game: steering bytes, the tick's order, level changes
// and the game-over screen, played through gobbla-headless. (Level 256 and
// the kill screen have a file of their own: level256_test.cpp.)
#include <algorithm>
#include <optional>

#include "tests/game/clearing_route.h"
#include "tests/game/game_fixture.h"
#include "tests/game/meddled_game.h"
#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"

namespace {

using support::Frame;

using support::Cell;

// The player glyph inside the maze (the lives glyphs are the same smiley,
// on row 28).
std::optional<Cell> player(const Frame& f) {
    const auto shown = support::cellsShowing(f, U'\u263A');
    if (shown.empty()) return std::nullopt;
    return shown.front();
}

std::vector<Cell> playerAfterTicks(const std::string& script, int ticks) {
    const support::Run r =
        support::runHeadless(script, {"--max-ms", std::to_string(rules::tickAt(static_cast<std::uint64_t>(ticks)))});
    std::vector<Cell> cells;
    for (const Frame* f : r.framesAt(rules::kTickAt)) cells.push_back(player(*f).value_or(Cell{-1, -1}));
    return cells;
}

std::string script(const std::vector<std::pair<int, std::string>>& lines) {
    std::string s;
    for (const auto& [t, keys] : lines) s += std::to_string(t) + " " + keys + "\n";
    return s;
}

TEST(Steering, TheFirstTickReadsOneByte) {
    // The bytes are waiting when play starts; the player starts on (15,21)
    // heading left, with walls above and below.
    struct Case {
        const char* keys;
        std::vector<Cell> cells;  // after ticks 1, 2, 3
    };
    const Case cases[] = {
        {"", {{14, 21}, {13, 21}, {12, 21}}},
        {"77", {{16, 21}, {17, 21}, {18, 21}}},            // M
        {"75", {{14, 21}, {13, 21}, {12, 21}}},            // K
        {"72", {{15, 21}, {15, 21}, {15, 21}}},            // H: up is a wall, and stays the way
        {"80", {{15, 21}, {15, 21}, {15, 21}}},            // P: down is a wall
        {"107", {{15, 21}, {14, 21}, {13, 21}}},           // k steers nothing and costs the step
        {"109", {{15, 21}, {14, 21}, {13, 21}}},           // m
        {"32", {{15, 21}, {14, 21}, {13, 21}}},            // space
        {"right", {{15, 21}, {16, 21}, {17, 21}}},         // 224 costs the step, 77 steers
        {"0 77", {{15, 21}, {16, 21}, {17, 21}}},          // the other prefix
        {"left", {{15, 21}, {14, 21}, {13, 21}}},
        {"77 80", {{16, 21}, {16, 21}, {16, 21}}},         // right, then down into a wall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string s = "0 enter\n";
        if (*c.keys) s += std::string("0 ") + c.keys + "\n";
        EXPECT_EQ(playerAfterTicks(s, 3), c.cells);
    }
}

TEST(Steering, KeysTypedDuringSetupOrOnTheTitleScreenAreReadByTheFirstTicks) {
    // During the jingle.
    EXPECT_EQ(playerAfterTicks(script({{0, "enter"}, {3000, "77"}}), 2),
              (std::vector<Cell>{{16, 21}, {17, 21}}));
    // An arrow key leaves the title screen: its code byte steers tick 1.
    EXPECT_EQ(playerAfterTicks(script({{0, "right"}}), 2),
              (std::vector<Cell>{{16, 21}, {17, 21}}));
}

TEST(Steering, QueuedArrowKeysCostTwoTicksEach) {
    EXPECT_EQ(playerAfterTicks(script({{0, "enter"}, {0, "right right right"}}), 7),
              (std::vector<Cell>{{15, 21}, {16, 21}, {16, 21}, {17, 21}, {17, 21}, {18, 21},
                                 {19, 21}}));
}

TEST(Steering, ABlockedStepStillEatsTheDotItStandsOn) {
    // Left from (15,21): (15,21) and (14,21) have no dot; tick 3 leaves
    // (13,21) and eats its dot, tick 4 that of (12,21). Tick 5 reads H: up
    // from (11,21) is a wall, and the blocked step eats the dot of (11,21),
    // once.
    const support::Run r = support::runHeadless(
        script({{0, "enter"}, {static_cast<int>(rules::tickAt(5)), "72"}}),
        {"--max-ms", std::to_string(rules::tickAt(7))});
    const auto ticks = r.framesAt(rules::kTickAt);
    ASSERT_EQ(ticks.size(), 7u);
    const char* scores[] = {"0 ", "0 ", "10", "20", "30", "30", "30"};
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(ticks[i]->cells(7, 28, 2), scores[i]);
        EXPECT_EQ(ticks[i]->attr(7, 28), 0x0F);
    }
    EXPECT_EQ(player(*ticks[6]), (Cell{11, 21}));
}

TEST(EndScreens, GameOverShowsTheScoreInLightRedAndWaitsForOneKey) {
    for (const char* score : {"0", "123450"}) {
        SCOPED_TRACE(score);
        // No life to begin with: one tick, then the game-over screen.
        const support::Run r = support::runHeadless(
            script({{0, "enter"}, {20000, "65"}}),
            {"--set", "livescount=0", "--set", std::string("highscore=") + score});
        ASSERT_TRUE(r.parsed);
        EXPECT_EQ(r.framesAt(rules::kTickAt).size(), 1u);
        const Frame& over = *r.framesAt("getch").back();
        EXPECT_EQ(over.width, rules::kPlayWidth);
        EXPECT_EQ(over.height, rules::kPlayHeight);
        const std::string scoreText = std::string("Score: ") + score;
        for (int y = 0; y < 31; ++y) {
            std::string expected(30, ' ');
            if (y == 14) expected.replace(10, 10, "Game Over!");
            if (y == 16) expected.replace(8, scoreText.size(), scoreText);
            EXPECT_EQ(over.row(y), expected) << "row " << y;
        }
        for (int x = 10; x < 20; ++x) EXPECT_EQ(over.attr(x, 14), 0x0C);
        for (int x = 8; x < 8 + static_cast<int>(scoreText.size()); ++x)
            EXPECT_EQ(over.attr(x, 16), 0x0C);
        EXPECT_EQ(r.endReason, "exit");
        EXPECT_EQ(r.endCode, 0);
        EXPECT_EQ(r.endT, 20000u);
    }
}

TEST(EndScreens, QueuedKeysSatisfyTheFinalWaitAtOnce) {
    // Bytes typed long before: tick 1 reads one, the game-over wait the next.
    const support::Run r = support::runHeadless(script({{0, "enter"}, {100, "65 66"}}),
                                                {"--set", "livescount=0"});
    EXPECT_EQ(r.endReason, "exit");
    EXPECT_EQ(r.endT, rules::tickAt(2));
}

// ---- Clearing a level -------------------------------------------------------

TEST(ClearALevel, The224thDotStartsTheNextLevelInTheTickAfter) {
    const support::Run r = support::runHeadless(
        game::clearingScript(),
        {"--max-ms", std::to_string(rules::tickAt(game::clearingRouteTicks()) + rules::kTickMs +
                                    rules::kJingleMs + 300)});
    ASSERT_TRUE(r.parsed);
    const auto ticks = r.framesAt(rules::kTickAt);
    // The tick of level 1 that drew 2240 is followed by level 2's setup in
    // the next tick, whose pause comes after the jingle.
    std::size_t last1 = 0;
    while (last1 < ticks.size() && ticks[last1]->cells(7, 28, 4) != "2240") ++last1;
    ASSERT_LT(last1 + 1, ticks.size());
    const Frame& eaten = *ticks[last1];
    const Frame& next = *ticks[last1 + 1];
    EXPECT_EQ(eaten.cells(7, 29, 2), "1 ");
    EXPECT_EQ(next.cells(7, 29, 2), "2 ");
    EXPECT_EQ(next.t, eaten.t + rules::kTickMs + rules::kJingleMs);
    // In between: only the jingle, with the banner up.
    std::size_t between = 0;
    for (const Frame& f : r.frames)
        if (f.t > eaten.t && f.t < next.t) {
            ++between;
            EXPECT_EQ(f.cells(10, 17, 10), "GET READY!");
        }
    EXPECT_EQ(between, rules::kJinglePhraseTones.size());  // a pause after each phrase
    // The rest of that tick was played at once in the new level: the player
    // left (15,21) heading left, all dots are back, the score carried over.
    EXPECT_EQ(player(next), (Cell{14, 21}));
    EXPECT_EQ(next.cells(7, 28, 5), "2240 ");
    EXPECT_EQ(next.cells(10, 17, 10), "          ");
    EXPECT_GE(support::dotsShown(next), rules::kDots - 4);  // ghosts may stand on a few
}

// ---- A meeting on the last dot, made by setting the game state mid-game -----
//
// In this process rather than through gobbla-headless: the runner can set
// the state only before the game starts, and this needs it in the tick
// before the last dot. The game follows the clearing route.

struct Step {
    int dx, dy;
    unsigned char key;
};
constexpr Step kSteps[] = {{0, -1, 72}, {0, 1, 80}, {-1, 0, 75}, {1, 0, 77}};

// Where a step of the player from (x, y) lands, as the passability map says.
std::optional<Cell> stepFrom(Cell c, const Step& s) {
    const int keep = game::block;
    game::block = 0;
    game::sperre(c.x + s.dx, c.y + s.dy, 0);
    const int answer = game::block;
    game::block = keep;
    if (answer == 1) return Cell{c.x + s.dx, c.y + s.dy};
    if (answer == 2) return Cell{s.dx < 0 ? 26 : 3, 14};
    return std::nullopt;
}

// The dot key: the digits of 10 times the row, then those of the column.
bool dotLeft(Cell c) {
    return game::punktefeld[std::stoi(std::to_string(10 * c.y) + std::to_string(c.x))] == 1;
}

// The cell the player's next step reaches: a steering byte waiting turns it
// first (even towards a wall, where it stays).
Cell nextCell(unsigned char nextByte) {
    const Cell here{game::xp, game::yp};
    const int flags[] = {game::oben, game::unten, game::links, game::rechts};
    int heading = static_cast<int>(std::find(flags, flags + 4, 1) - flags);
    for (int s = 0; s < 4; ++s)
        if (kSteps[s].key == nextByte) heading = s;
    return heading < 4 ? stepFrom(here, kSteps[heading]).value_or(here) : here;
}

// Sets up a meeting in the tick that eats the last dot: ghost 1 stands left
// of the cell the player steps to, and steps onto it.
class LastDotMeeting : public game::GameTest {
protected:
    support::Run playWithLives(int livesThen) {
        return game::playMeddling(
            game::clearingScript(), rules::tickAt(3000), [this, livesThen](std::string_view at, unsigned char nextByte) {
                const Cell here{game::xp, game::yp};
                const bool pellet = game::isPellet(here.x, here.y);
                if (!placed && at == rules::kTickAt && game::levelcount == 1 &&
                    game::highscorecount == rules::kLevelPoints - 10 && dotLeft(here) && !pellet) {
                    const Cell next = nextCell(nextByte);
                    game::livescount = livesThen;
                    game::imbacount = 0;
                    game::xg1 = next.x - 1;
                    game::yg1 = next.y;
                    placed = true;
                }
                // Enough once the next level has had its first tick.
                if (at == rules::kTickAt && game::levelcount == 2) throw host::headless::RunEnded{"seen"};
            });
    }
    bool placed = false;
};

const Frame& tickOfTheLastDot(const support::Run& r) {
    for (const Frame* f : r.framesAt(rules::kTickAt))
        if (f->cells(7, 28, 4) == "2240") return *f;
    ADD_FAILURE() << "no tick drew 2240";
    return r.frames.back();
}

TEST_F(LastDotMeeting, ALifeIsLostFirstAndTheNextTickStillStartsTheNextLevel) {
    const support::Run run = playWithLives(2);
    ASSERT_TRUE(placed) << "the last dot was a pellet or never stood on";
    ASSERT_TRUE(run.parsed);
    const Frame& eaten = tickOfTheLastDot(run);
    EXPECT_EQ(eaten.cells(24, 28, 3), "\u263A  ");  // one life left
    EXPECT_EQ(eaten.ch(15, 21), U'\u263A');         // the player back at the start
    const auto ticks = run.framesAt(rules::kTickAt);
    const Frame& next = *ticks.back();
    EXPECT_EQ(next.cells(7, 29, 2), "2 ");
    EXPECT_EQ(next.t, eaten.t + rules::kTickMs + rules::kJingleMs);
    EXPECT_EQ(next.cells(24, 28, 3), "\u263A  ");
    EXPECT_EQ(next.cells(7, 28, 5), "2240 ");
}

TEST_F(LastDotMeeting, WithTheLastLifeTheGameIsOverAndNoLevelIsSetUp) {
    const support::Run run = playWithLives(1);
    ASSERT_TRUE(placed) << "the last dot was a pellet or never stood on";
    ASSERT_TRUE(run.parsed);
    const Frame& eaten = tickOfTheLastDot(run);
    EXPECT_EQ(eaten.cells(24, 28, 3), "   ");
    EXPECT_EQ(run.beeps.size(), rules::kJingleTones);  // level 1's jingle only
    const Frame& over = run.last();
    EXPECT_EQ(over.at, "getch");
    EXPECT_EQ(over.t, eaten.t + rules::kTickMs);
    EXPECT_EQ(over.cells(10, 14, 10), "Game Over!");
    EXPECT_EQ(over.cells(8, 16, 11), "Score: 2240");
}

}  // namespace
