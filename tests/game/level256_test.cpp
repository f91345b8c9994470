// The ending: level 256 and the kill screen. Its rules, stated here once:
// clearing level 255 sets up level 256, whose first tick plays and whose
// next level test ends the loop; the kill screen then comes whatever the
// lives, and waits for one key echoed (getche), after which the entry
// point's own wait takes the next byte.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/clearing_route.h"
#include "tests/game/game_fixture.h"
#include "tests/game/meddled_game.h"
#include "tests/game/screen_pictures.h"
#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"
#include "tests/support/headless_host.h"

namespace {

using game::attrAt;
using game::cellsAt;
using game::chAt;
using game::kKillRows;
using game::kKillScoreLine;
using support::dotsShown;
using support::Frame;

// The kill screen's score line stands on row 28; the maze's top wall, cut
// short, on row 1.
bool isKillScreen(const Frame& f) {
    return f.row(28) == kKillScoreLine &&
           f.cells(0, 1, 16) == " \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588QO";
}

// ---- The kill screen itself, drawn by its routine ---------------------------

class KillScreen : public game::GameTest {};

TEST_F(KillScreen, RowsAndOneKeyByte) {
    game::level();
    game::highscore = 98760;
    keys({224, 72});
    game::killscreen();
    const auto& s = game::screen();
    EXPECT_EQ(s.bufferWidth(), rules::kPlayWidth);
    EXPECT_EQ(s.bufferHeight(), rules::kPlayHeight);
    for (int y = 1; y <= 26; ++y)
        EXPECT_EQ(cellsAt(0, y, 30), game::cp437(kKillRows[y - 1]) + " ") << "row " << y;
    for (int y : {0, 27, 29}) EXPECT_EQ(cellsAt(0, y, 30), std::string(30, ' ')) << "row " << y;
    // The score line shows no score.
    EXPECT_EQ(cellsAt(0, 28, 30), kKillScoreLine);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 30; ++x) EXPECT_EQ(attrAt(x, y), 0x08) << x << "," << y;
    // The first byte is read and echoed on the last row; the second waits.
    EXPECT_EQ(chAt(0, 30), 224);
    EXPECT_EQ(support::headlessHost().keysLeft(), 1u);
    EXPECT_EQ(ic::platform::_getch(), 72);
}

TEST_F(KillScreen, KeepsTheMazeOnTheLeft) {
    game::level();
    std::vector<std::string> maze;
    for (int y = 1; y <= 26; ++y) maze.push_back(cellsAt(0, y, 13));
    keys({'a'});
    game::killscreen();
    for (int y = 1; y <= 26; ++y) EXPECT_EQ(cellsAt(0, y, 13), maze[y - 1]) << "row " << y;
}

// ---- Level 256 in whole games through gobbla-headless -----------------------

TEST(ThroughLevel256, ClearingLevel255LeadsToOneTickOfLevel256AndTheKillScreen) {
    const std::size_t routeTicks = game::clearingRouteTicks();
    // The arrow key, much later, ends the kill screen.
    const support::Run r =
        support::runHeadless(game::clearingScript("100000000 up\n"), {"--set", "levelcount=254"});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.endReason, "exit");
    EXPECT_EQ(r.endCode, 0);

    const auto ticks = r.framesAt(rules::kTickAt);
    // Every tick of level 255, and one of level 256.
    ASSERT_EQ(ticks.size(), routeTicks + 1);
    for (std::size_t n = 0; n < routeTicks; ++n) {
        ASSERT_EQ(ticks[n]->cells(0, 29, 11), " Level:255 ") << "tick " << n + 1;
        ASSERT_EQ(ticks[n]->cells(24, 28, 3), "\u263A\u263A\u263A") << "tick " << n + 1;
    }
    // The last route tick eats the 224th dot: nothing left on the maze.
    const Frame& cleared = *ticks[routeTicks - 1];
    EXPECT_EQ(cleared.cells(7, 28, 5), "2240 ");
    EXPECT_EQ(dotsShown(cleared), 0);
    EXPECT_NE(ticks[routeTicks - 2]->cells(7, 28, 5), "2240 ");

    // The next tick sets up level 256 (its jingle in between) and plays the
    // rest of the tick at once: no byte waits, so the player heads left.
    const Frame& last = *ticks[routeTicks];
    EXPECT_EQ(last.t, cleared.t + rules::kTickMs + rules::kJingleMs);
    EXPECT_EQ(last.cells(0, 29, 11), " Level:256 ");
    EXPECT_EQ(last.cells(7, 28, 5), "2240 ");
    EXPECT_EQ(last.cells(24, 28, 3), "\u263A\u263A\u263A");
    EXPECT_EQ(last.ch(14, 21), U'\u263A');
    EXPECT_EQ(dotsShown(last), rules::kDots);  // every mover stands on a dotless cell
    EXPECT_EQ(last.cells(10, 17, 10), "          ");
    ASSERT_EQ(r.beeps.size(), 2 * rules::kJingleTones);  // two level setups
    EXPECT_EQ(r.beeps[rules::kJingleTones].t, cleared.t + rules::kTickMs);

    // The level test of the following tick ends the loop without a pause.
    const auto echoed = r.framesAt("getche");
    ASSERT_EQ(echoed.size(), 2u);  // the title and the kill screen
    const Frame& kill = *echoed[1];
    EXPECT_TRUE(isKillScreen(kill));
    EXPECT_EQ(kill.t, last.t + rules::kTickMs);
    EXPECT_EQ(kill.width, rules::kPlayWidth);
    EXPECT_EQ(kill.height, rules::kPlayHeight);
    for (int y = 1; y <= 26; ++y) EXPECT_EQ(kill.row(y), std::string(kKillRows[y - 1]) + " ") << "row " << y;
    EXPECT_EQ(kill.row(28), kKillScoreLine);
    for (int y : {0, 27, 29, 30}) EXPECT_EQ(kill.row(y), std::string(30, ' ')) << "row " << y;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 30; ++x) EXPECT_EQ(kill.attr(x, y), 0x08) << x << "," << y;
    EXPECT_EQ(kill.cursorX, 0);
    EXPECT_EQ(kill.cursorY, 30);

    // One arrow key press ends it: the kill screen echoes its prefix byte
    // 224 (code page 437 alpha), the final wait takes the 72.
    const auto reads = r.framesAt("getch");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back()->t, 100000000u);
    EXPECT_EQ(r.last().at, "end");
    EXPECT_EQ(r.last().ch(0, 30), U'\u03B1');
    EXPECT_EQ(r.endT, 100000000u);
}

TEST(Level256, SetUpBeforeTheFirstTickItEndsTheGameAtOnce) {
    // From level 255 the first setup makes level 256: the first tick's
    // level test ends the loop before anything moves or pauses.
    const support::Run r = support::runHeadless("0 enter\n30000 up\n", {"--set", "levelcount=255"});
    ASSERT_TRUE(r.parsed);
    // Level 256 is set up in full: banner, level number, jingle.
    EXPECT_EQ(r.beeps.size(), rules::kJingleTones);
    const auto jingle = r.framesAt("sleep:50");
    ASSERT_FALSE(jingle.empty());
    EXPECT_EQ(jingle[0]->cells(10, 17, 10), "GET READY!");
    EXPECT_EQ(jingle[0]->cells(7, 29, 4), "256 ");
    EXPECT_TRUE(r.framesAt(rules::kTickAt).empty());
    // The kill screen waits with getche, then the entry point with getch;
    // the arrow key's two bytes answer both.
    const auto reads = r.framesAt("getche");
    ASSERT_EQ(reads.size(), 2u);  // the title screen's and the kill screen's
    EXPECT_TRUE(isKillScreen(*reads[1])) << reads[1]->row(28);
    EXPECT_EQ(reads[1]->t, rules::kFirstTickMs);
    EXPECT_EQ(reads[1]->cursorX, 0);
    EXPECT_EQ(reads[1]->cursorY, 30);
    ASSERT_EQ(r.framesAt("getch").size(), 1u);
    EXPECT_EQ(r.endReason, "exit");
    EXPECT_EQ(r.endCode, 0);
    EXPECT_EQ(r.endT, 30000u);
}

TEST(Level256, AnyOtherKeyLeavesTheSecondWaitOpen) {
    const support::Run r = support::runHeadless("0 enter\n30000 65\n", {"--set", "levelcount=255"});
    EXPECT_EQ(r.framesAt("getch").size(), 1u);
    EXPECT_EQ(r.endReason, "blocked");
    EXPECT_TRUE(isKillScreen(r.last()));
}

TEST(Level256, TheKillScreenFollowsAlsoWithoutLivesLeft) {
    // The loop may end with no life left while the level is 256: the kill
    // screen comes all the same, not the game-over screen.
    const support::Run r = support::runHeadless("0 enter\n30000 up\n",
                                                {"--set", "levelcount=255", "--set", "livescount=0"});
    ASSERT_EQ(r.framesAt("getche").size(), 2u);
    EXPECT_TRUE(isKillScreen(*r.framesAt("getche")[1]));
    EXPECT_EQ(r.endCode, 0);
}

// ---- The rare ending, made by setting the game state mid-game ---------------
//
// In this process rather than through gobbla-headless: the runner can set
// the state only before the game starts, and this needs it during level
// 256's jingle.

class Level256Meddled : public game::GameTest {};

TEST_F(Level256Meddled, TheKillScreenFollowsWhenTheLastLifeGoesInLevel256sOnlyTick) {
    game::levelcount = 254;
    bool placed = false;
    const support::Run run = game::playMeddling(
        game::clearingScript(), rules::tickAt(3000), [&](std::string_view at, unsigned char) {
            // During level 256's jingle: one life left, and ghost 1 left of
            // the player's first step, from (15,21) to (14,21).
            if (game::levelcount == 256 && !placed && at.rfind("sleep:", 0) == 0 && at != rules::kTickAt) {
                game::livescount = 1;
                game::xg1 = 13;
                game::yg1 = 21;
                placed = true;
            }
        });
    ASSERT_TRUE(placed);
    ASSERT_TRUE(run.parsed);
    std::vector<const Frame*> level256;
    for (const Frame* f : run.framesAt(rules::kTickAt))
        if (f->cells(7, 29, 4) == "256 ") level256.push_back(f);
    ASSERT_EQ(level256.size(), 1u);
    // Ghost 1 stepped right onto the player: the last life is gone, the
    // player stands on its start cell again.
    EXPECT_EQ(game::livescount, 0);
    EXPECT_EQ(level256[0]->cells(24, 28, 3), "   ");
    EXPECT_EQ(level256[0]->ch(15, 21), U'\u263A');
    const Frame& last = run.last();
    EXPECT_EQ(last.at, "getche");
    EXPECT_TRUE(isKillScreen(last));
    for (const Frame& f : run.frames) EXPECT_NE(f.cells(10, 14, 10), "Game Over!");
}

}  // namespace
