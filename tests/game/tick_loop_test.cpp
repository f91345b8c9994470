// The spine of the game: steering bytes, the tick's order, level changes,
// level 256 and the end screens, played through gobbla-headless.
#include <algorithm>
#include <deque>
#include <functional>
#include <sstream>

#include "tests/game/game_fixture.h"
#include "tests/support/headless_run.h"

namespace {

using support::Frame;

// Enter at 0 leaves the title screen; level 1's jingle takes 5275 ms; tick
// n (from 1) ends with the pause whose frame is stamped 5275 + 150 (n - 1).
constexpr std::uint64_t kFirstTick = 5275;

struct Cell {
    int x, y;
    bool operator==(const Cell&) const = default;
};

// The player glyph inside the maze (the lives glyphs are the same smiley,
// on row 28).
std::optional<Cell> player(const Frame& f) {
    for (int y = 1; y <= 26; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.ch(x, y) == U'\u263A') return Cell{x, y};
    return std::nullopt;
}

std::vector<Cell> playerAfterTicks(const std::string& script, int ticks) {
    const support::Run r =
        support::runHeadless(script, {"--max-ms", std::to_string(kFirstTick + 150 * (ticks - 1))});
    std::vector<Cell> cells;
    for (const Frame* f : r.framesAt("sleep:150")) cells.push_back(player(*f).value_or(Cell{-1, -1}));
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
        script({{0, "enter"}, {static_cast<int>(kFirstTick + 150 * 4), "72"}}),
        {"--max-ms", std::to_string(kFirstTick + 150 * 6)});
    const auto ticks = r.framesAt("sleep:150");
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
        EXPECT_EQ(r.framesAt("sleep:150").size(), 1u);
        const Frame& over = *r.framesAt("getch").back();
        EXPECT_EQ(over.width, 30);
        EXPECT_EQ(over.height, 31);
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
    EXPECT_EQ(r.endT, kFirstTick + 150);
}

// The kill screen's score line stands on row 28; the maze's on row 1.
bool isKillScreen(const Frame& f) {
    return f.row(28) == " Score:          JKL %(?`%&$% " && f.cells(0, 1, 16) == " \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588QO";
}

TEST(Level256, SetUpBeforeTheFirstTickItEndsTheGameAtOnce) {
    // From level 255 the first setup makes level 256: the first tick's
    // level test ends the loop before anything moves or pauses.
    const support::Run r = support::runHeadless(script({{0, "enter"}, {30000, "up"}}),
                                                {"--set", "levelcount=255"});
    ASSERT_TRUE(r.parsed);
    // Level 256 is set up in full: banner, level number, jingle.
    EXPECT_EQ(r.beeps.size(), 33u);
    const auto jingle = r.framesAt("sleep:50");
    ASSERT_FALSE(jingle.empty());
    EXPECT_EQ(jingle[0]->cells(10, 17, 10), "GET READY!");
    EXPECT_EQ(jingle[0]->cells(7, 29, 4), "256 ");
    EXPECT_TRUE(r.framesAt("sleep:150").empty());
    // The kill screen waits with getche, then the entry point with getch;
    // the arrow key's two bytes answer both.
    const auto reads = r.framesAt("getche");
    ASSERT_EQ(reads.size(), 2u);  // the title screen's and the kill screen's
    EXPECT_TRUE(isKillScreen(*reads[1])) << reads[1]->row(28);
    EXPECT_EQ(reads[1]->t, kFirstTick);
    EXPECT_EQ(reads[1]->cursorX, 0);
    EXPECT_EQ(reads[1]->cursorY, 30);
    ASSERT_EQ(r.framesAt("getch").size(), 1u);
    EXPECT_EQ(r.endReason, "exit");
    EXPECT_EQ(r.endCode, 0);
    EXPECT_EQ(r.endT, 30000u);
}

TEST(Level256, AnyOtherKeyLeavesTheSecondWaitOpen) {
    const support::Run r = support::runHeadless(script({{0, "enter"}, {30000, "65"}}),
                                                {"--set", "levelcount=255"});
    EXPECT_EQ(r.framesAt("getch").size(), 1u);
    EXPECT_EQ(r.endReason, "blocked");
    EXPECT_TRUE(isKillScreen(r.last()));
}

TEST(Level256, TheKillScreenFollowsAlsoWithoutLivesLeft) {
    // The loop may end with no life left while the level is 256: the kill
    // screen comes all the same, not the game-over screen.
    const support::Run r = support::runHeadless(script({{0, "enter"}, {30000, "up"}}),
                                                {"--set", "levelcount=255", "--set", "livescount=0"});
    ASSERT_EQ(r.framesAt("getche").size(), 2u);
    EXPECT_TRUE(isKillScreen(*r.framesAt("getche")[1]));
    EXPECT_EQ(r.endCode, 0);
}

// ---- Clearing a level -------------------------------------------------------
//
// An autopilot plays the game in this process: after every tick it steers,
// with the capital letters (one byte, one tick), towards the nearest dot
// that is still there. The keys it typed make a script that clears the
// level; replayed through gobbla-headless, the same game follows.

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

// The first step on a shortest way to a dot other than the one underfoot
// (which the next step eats in any case).
std::optional<int> towardsNearestDot(Cell from, const std::vector<Cell>& dots) {
    std::deque<std::pair<Cell, int>> queue;
    std::vector<int> first(30 * 31, -1);
    auto id = [](Cell c) { return c.y * 30 + c.x; };
    first[static_cast<std::size_t>(id(from))] = 4;
    queue.push_back({from, 4});
    while (!queue.empty()) {
        const auto [c, via] = queue.front();
        queue.pop_front();
        if (!(c == from) && std::find(dots.begin(), dots.end(), c) != dots.end() && dotLeft(c))
            return via;
        for (int s = 0; s < 4; ++s) {
            const auto next = stepFrom(c, kSteps[s]);
            if (!next || first[static_cast<std::size_t>(id(*next))] != -1) continue;
            const int how = via == 4 ? s : via;
            first[static_cast<std::size_t>(id(*next))] = how;
            queue.push_back({*next, how});
        }
    }
    return std::nullopt;
}

// The 224 dot cells, read off the maze as level setup prints it.
std::vector<Cell> dotCells() {
    std::vector<Cell> dots;
    const auto& m = gametest::screen();
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 30; ++x)
            if (m.cell(x, y).ch == '.' || m.cell(x, y).ch == 'O') dots.push_back({x, y});
    return dots;
}

// A game played by the autopilot in this process.
struct Played {
    std::string keys;          // what it typed, as a key script
    std::uint64_t cleared = 0;  // the pause of the tick that drew 2240 points
    support::Run run;          // the records of the game itself
};

class ClearALevel : public gametest::GameTest {
protected:
    // Leaves the title screen and steers until the first level is cleared.
    // With stopAtClear the run ends there; otherwise it goes on until the
    // game waits for a key that never comes, or meddle ends it. meddle sees
    // every frame, with the cell the player will step to next while the
    // autopilot steers, and may set the game state directly.
    Played play(bool stopAtClear,
                const std::function<void(std::string_view at, Cell next)>& meddle = {}) {
        auto& host = ic::host::headless();
        ic::consoleDevice().setOutputMode(ic::kProcessedOutput);  // as construction leaves it
        game::livescount = 1000000;  // losses only send the player back to its start
        host.setFrames(ic::host::Frames::all);
        host.setKeys({{0, 13}});
        Played p;
        std::vector<ic::host::KeyEvent> typed = {{0, 13}};
        std::vector<Cell> dots;
        bool done = false;
        host.setSink([&](std::string_view rec) {
            p.run.out += rec;
            if (rec.rfind("frame ", 0) != 0) return;
            const auto atFrom = rec.find(" at=") + 4;
            const std::string_view at = rec.substr(atFrom, rec.find(' ', atFrom) - atFrom);
            const bool tick = at == "sleep:150";
            if (tick && dots.empty()) dots = dotCells();
            if (tick && !done && game::highscorecount == 2240) {
                done = true;
                p.cleared = host.now();
                if (stopAtClear) throw ic::host::RunEnded{"cleared"};
            }
            const Cell here{game::xp, game::yp};
            Cell next = here;
            if (tick && !done) {
                const int flags[] = {game::oben, game::unten, game::links, game::rechts};
                int heading = static_cast<int>(std::find(flags, flags + 4, 1) - flags);
                const auto want = towardsNearestDot(here, dots);
                if (want && flags[*want] != 1) {
                    // Typed during this tick's pause: the next tick reads it.
                    const ic::host::KeyEvent key{host.now() + 1, kSteps[*want].key};
                    host.addKey(key);
                    typed.push_back(key);
                    heading = *want;
                }
                if (heading < 4) next = stepFrom(here, kSteps[heading]).value_or(here);
            }
            if (meddle) meddle(at, next);
        });
        host.setMaxMs(kFirstTick + 150 * 3000);
        try {
            game::main();
        } catch (const ic::host::RunEnded&) {
        }
        EXPECT_TRUE(done) << "the autopilot did not clear the level";
        p.run.out += "end t=" + std::to_string(host.now()) + " reason=blocked\n";
        support::parseRecords(p.run.out, p.run);
        std::ostringstream s;
        for (const auto& k : typed) s << k.time << " " << int(k.byte) << "\n";
        p.keys = s.str();
        return p;
    }
};

TEST_F(ClearALevel, The224thDotStartsTheNextLevelInTheTickAfter) {
    const Played p = play(true);
    const support::Run r = support::runHeadless(
        p.keys, {"--set", "livescount=1000000", "--max-ms", std::to_string(p.cleared + 150 + 5275 + 300)});
    ASSERT_TRUE(r.parsed);
    const auto ticks = r.framesAt("sleep:150");
    // The tick of level 1 that drew 2240 is followed by level 2's setup in
    // the next tick, whose pause comes after the jingle.
    std::size_t last1 = 0;
    while (last1 < ticks.size() && ticks[last1]->cells(7, 28, 4) != "2240") ++last1;
    ASSERT_LT(last1 + 1, ticks.size());
    const Frame& eaten = *ticks[last1];
    const Frame& next = *ticks[last1 + 1];
    EXPECT_EQ(eaten.cells(7, 29, 2), "1 ");
    EXPECT_EQ(next.cells(7, 29, 2), "2 ");
    EXPECT_EQ(next.t, eaten.t + 150 + 5275);
    // In between: only the jingle, with the banner up.
    std::size_t between = 0;
    for (const Frame& f : r.frames)
        if (f.t > eaten.t && f.t < next.t) {
            ++between;
            EXPECT_EQ(f.cells(10, 17, 10), "GET READY!");
        }
    EXPECT_EQ(between, 6u);
    // The rest of that tick was played at once in the new level: the player
    // left (15,21) heading left, all dots are back, the score carried over.
    EXPECT_EQ(player(next), (Cell{14, 21}));
    EXPECT_EQ(next.cells(7, 28, 5), "2240 ");
    EXPECT_EQ(next.cells(10, 17, 10), "          ");
    int dots = 0;
    for (int y = 1; y <= 26; ++y)
        for (int x = 0; x < 30; ++x) dots += next.ch(x, y) == U'.' || next.ch(x, y) == U'O';
    EXPECT_GE(dots, 224 - 4);  // ghosts may stand on a few
}

TEST_F(ClearALevel, FromLevel255ThroughLevel256ToTheKillScreen) {
    // The levels share one maze and the ghosts' numbers do not depend on the
    // level, so the route that clears level 1 clears level 255.
    const Played p = play(true);
    const std::string keys = p.keys + std::to_string(p.cleared + 100000) + " up\n";
    const support::Run r = support::runHeadless(
        keys, {"--set", "levelcount=254", "--set", "livescount=1000000", "--max-ms",
               std::to_string(p.cleared + 150 + 5275 + 300)});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.beeps.size(), 66u);  // two level setups
    const auto ticks = r.framesAt("sleep:150");
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front()->cells(7, 29, 4), "255 ");
    EXPECT_EQ(ticks.back()->cells(7, 29, 4), "256 ");
    EXPECT_EQ(std::count_if(ticks.begin(), ticks.end(),
                            [](const Frame* f) { return f->cells(7, 29, 4) == "256 "; }),
              1);
    const auto reads = r.framesAt("getche");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_TRUE(isKillScreen(*reads[1]));
    EXPECT_EQ(reads[1]->t, ticks.back()->t + 150);
    EXPECT_EQ(r.endReason, "exit");
    EXPECT_EQ(r.endCode, 0);
}

// The rare endings, made by setting the game state directly at the right
// moment of a real game.

TEST_F(ClearALevel, TheKillScreenFollowsWhenTheLastLifeGoesInLevel256sOnlyTick) {
    game::levelcount = 254;
    bool placed = false;
    const Played p = play(false, [&](std::string_view at, Cell) {
        // During level 256's jingle: one life left, and ghost 1 left of the
        // player's first step, from (15,21) to (14,21).
        if (game::levelcount == 256 && !placed && at.rfind("sleep:", 0) == 0 && at != "sleep:150") {
            game::livescount = 1;
            game::xg1 = 13;
            game::yg1 = 21;
            placed = true;
        }
    });
    ASSERT_TRUE(placed);
    ASSERT_TRUE(p.run.parsed);
    std::vector<const Frame*> level256;
    for (const Frame* f : p.run.framesAt("sleep:150"))
        if (f->cells(7, 29, 4) == "256 ") level256.push_back(f);
    ASSERT_EQ(level256.size(), 1u);
    // Ghost 1 stepped right onto the player: the last life is gone, the
    // player stands on its start cell again.
    EXPECT_EQ(game::livescount, 0);
    EXPECT_EQ(level256[0]->cells(24, 28, 3), "   ");
    EXPECT_EQ(level256[0]->ch(15, 21), U'\u263A');
    const Frame& last = p.run.last();
    EXPECT_EQ(last.at, "getche");
    EXPECT_TRUE(isKillScreen(last));
    for (const Frame& f : p.run.frames) EXPECT_NE(f.cells(10, 14, 10), "Game Over!");
}

// Sets up a meeting in the tick that eats the last dot: ghost 1 stands left
// of the cell the player steps to, and steps onto it.
class LastDotMeeting : public ClearALevel {
protected:
    Played playWithLives(int livesThen) {
        return play(false, [this, livesThen](std::string_view at, Cell next) {
            const Cell here{game::xp, game::yp};
            const bool pellet = (here.x == 2 || here.x == 27) && (here.y == 4 || here.y == 21);
            if (!placed && at == "sleep:150" && game::levelcount == 1 &&
                game::highscorecount == 2230 && dotLeft(here) && !pellet) {
                game::livescount = livesThen;
                game::imbacount = 0;
                game::xg1 = next.x - 1;
                game::yg1 = next.y;
                placed = true;
            }
            // Enough once the next level has had its first tick.
            if (at == "sleep:150" && game::levelcount == 2) throw ic::host::RunEnded{"seen"};
        });
    }
    bool placed = false;
};

const Frame& tickOfTheLastDot(const support::Run& r) {
    for (const Frame* f : r.framesAt("sleep:150"))
        if (f->cells(7, 28, 4) == "2240") return *f;
    ADD_FAILURE() << "no tick drew 2240";
    return r.frames.back();
}

TEST_F(LastDotMeeting, ALifeIsLostFirstAndTheNextTickStillStartsTheNextLevel) {
    const Played p = playWithLives(2);
    ASSERT_TRUE(placed) << "the last dot was a pellet or never stood on";
    ASSERT_TRUE(p.run.parsed);
    const Frame& eaten = tickOfTheLastDot(p.run);
    EXPECT_EQ(eaten.cells(24, 28, 3), "\u263A  ");  // one life left
    EXPECT_EQ(eaten.ch(15, 21), U'\u263A');         // the player back at the start
    const auto ticks = p.run.framesAt("sleep:150");
    const Frame& next = *ticks.back();
    EXPECT_EQ(next.cells(7, 29, 2), "2 ");
    EXPECT_EQ(next.t, eaten.t + 150 + 5275);
    EXPECT_EQ(next.cells(24, 28, 3), "\u263A  ");
    EXPECT_EQ(next.cells(7, 28, 5), "2240 ");
}

TEST_F(LastDotMeeting, WithTheLastLifeTheGameIsOverAndNoLevelIsSetUp) {
    const Played p = playWithLives(1);
    ASSERT_TRUE(placed) << "the last dot was a pellet or never stood on";
    ASSERT_TRUE(p.run.parsed);
    const Frame& eaten = tickOfTheLastDot(p.run);
    EXPECT_EQ(eaten.cells(24, 28, 3), "   ");
    EXPECT_EQ(p.run.beeps.size(), 33u);  // level 1's jingle only
    const Frame& over = p.run.last();
    EXPECT_EQ(over.at, "getch");
    EXPECT_EQ(over.t, eaten.t + 150);
    EXPECT_EQ(over.cells(10, 14, 10), "Game Over!");
    EXPECT_EQ(over.cells(8, 16, 11), "Score: 2240");
}

}  // namespace
