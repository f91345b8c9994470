// From level 255 through level 256 to the kill screen, as a whole game
// through gobbla-headless started with levelcount 254.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/screen_pictures.h"
#include "tests/support/headless_run.h"

namespace {

using support::Frame;

// One steering byte per tick, as the capital letters that deliver them
// (H 72 up, P 80 down, K 75 left, M 77 right). It eats all 224 dots of a
// level without a loss. It was found by a search over the game's rules;
// the ghosts draw the same numbers in every run and the first level played
// is the same whatever its number, so it clears level 255 as well.
const char* const kRoute =
    "MHHPHMKMMKMMHPMKMMKMMHPPPPPMKMMKMMHHPHMKMMHHPHKKKKKHHHHHHHHHHHHHHHHHPHKK"
    "KKKKPHPPHPPHPPHPKKKHHHHPHKKKKKKPHKKKKKPHPPHPPHPPHPPHMKPPHPPHPMKMMKMMKMMK"
    "MMHHHHHHPPPKKKKMMMMMKMMKMMPHMKPPHPPHPMKMMKMMPHPPHHKKKHHHMMKMMMMMMKMMKMMK"
    "MMKMMKMMHPPPPMKMMKMMKMMKMMHHPHHPHHPKKKKKKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKM"
    "KMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKM"
    "KMKMKKHMHMHHHHMMKMMKMMKMMPHPHPPHPPPKKKKKKKKPHPPHPPHPKKKPPKKKKKKPPPKKKHHH"
    "HHPPPPPPHPPHPPHPPHPPHPPHKKKKKPHPPHPMKMMPHPPHPKKPHPPHPMKMMKMMKMMKMMKMMKMM"
    "KMMKMMKMMKMMHHPHKKKHHPHKKKHHMKMMKMMHPMKMMKMMPHPPHPKKKKKKPHPPHPKKKMMMHHMM"
    "MMMMMMMMKMMKMMPHMKPPHPKKKPHPPHPKKKMMMMKMMKMMKMMKMMKMMKMMKMMKMMKMMKMMHHPH"
    "KKKKKHHKK";

using gametest::kKillRows;

std::string script() {
    // All bytes wait from the start and are read one per tick; the title
    // takes the first. The arrow key, much later, ends the kill screen.
    std::string s = "0 13";
    for (const char* c = kRoute; *c; ++c) s += " " + std::to_string(static_cast<int>(*c));
    return s + "\n100000000 up\n";
}

int dotsShown(const Frame& f) {
    int n = 0;
    for (int y = 1; y <= 26; ++y)
        for (int x = 0; x < 30; ++x) n += f.ch(x, y) == U'.' || f.ch(x, y) == U'O';
    return n;
}

TEST(ThroughLevel256, ClearingLevel255LeadsToOneTickOfLevel256AndTheKillScreen) {
    const std::size_t routeTicks = std::string(kRoute).size();
    const support::Run r = support::runHeadless(script(), {"--set", "levelcount=254"});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.endReason, "exit");
    EXPECT_EQ(r.endCode, 0);

    const auto ticks = r.framesAt("sleep:150");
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
    EXPECT_EQ(last.t, cleared.t + 150 + 5275);
    EXPECT_EQ(last.cells(0, 29, 11), " Level:256 ");
    EXPECT_EQ(last.cells(7, 28, 5), "2240 ");
    EXPECT_EQ(last.cells(24, 28, 3), "\u263A\u263A\u263A");
    EXPECT_EQ(last.ch(14, 21), U'\u263A');
    EXPECT_EQ(dotsShown(last), 224);  // every mover stands on a dotless cell
    EXPECT_EQ(last.cells(10, 17, 10), "          ");
    ASSERT_EQ(r.beeps.size(), 66u);
    EXPECT_EQ(r.beeps[33].t, cleared.t + 150);

    // The level test of the following tick ends the loop without a pause.
    const auto echoed = r.framesAt("getche");
    ASSERT_EQ(echoed.size(), 2u);  // the title and the kill screen
    const Frame& kill = *echoed[1];
    EXPECT_EQ(kill.t, last.t + 150);
    EXPECT_EQ(kill.width, 30);
    EXPECT_EQ(kill.height, 31);
    for (int y = 1; y <= 26; ++y) EXPECT_EQ(kill.row(y), std::string(kKillRows[y - 1]) + " ") << "row " << y;
    EXPECT_EQ(kill.row(28), " Score:          JKL %(?`%&$% ");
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

}  // namespace
