// Keys, pauses, tones and random numbers on the headless host.
#include <iostream>
#include <limits>

#include "tests/console/console_fixture.h"

namespace {

using host::script::KeyEvent;
using host::headless::RunEnded;

using Keyboard = ic::ConsoleTest;

TEST_F(Keyboard, KbhitNeverConsumesAndGetchTakesOneByteInOrder) {
    host().setKeys({{0, 224}, {0, 75}, {0, 'k'}});
    // Had _kbhit taken a byte, three calls would have emptied the queue of three and the reads
    // below would find nothing.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ic::platform::_kbhit());
    // The byte must come back as the positive value 224; passed through a signed char it would be
    // -32.
    EXPECT_EQ(ic::platform::_getch(), 224);
    EXPECT_TRUE(ic::platform::_kbhit());
    EXPECT_EQ(ic::platform::_getch(), 75);
    EXPECT_EQ(ic::platform::_getch(), 'k');
    EXPECT_FALSE(ic::platform::_kbhit());
}

TEST_F(Keyboard, BytesWaitOnlyOnceTheirTimeHasCome) {
    host().setKeys({{300, 'b'}, {100, 'a'}});  // delivered by time
    EXPECT_FALSE(ic::platform::_kbhit());
    // The clock now stands at 150, between the two due times, so just the byte due at 100 is
    // waiting although it was listed second.
    ic::platform::Sleep(150);
    EXPECT_TRUE(ic::platform::_kbhit());
    EXPECT_EQ(ic::platform::_getch(), 'a');
    EXPECT_FALSE(ic::platform::_kbhit());
    // A read with nothing waiting moves the clock to the next byte.
    EXPECT_EQ(ic::platform::_getch(), 'b');
    // The read moves the clock from 150 to the byte's own due time, 300, and does not add 300 to
    // it.
    EXPECT_EQ(host().now(), 300u);
    // With no byte left there is no later time to move to, so the read ends the run by throwing
    // instead of waiting for ever.
    EXPECT_THROW(ic::platform::_getch(), RunEnded);  // nothing left
}

TEST_F(Keyboard, QueuedBytesAreNeverDropped) {
    std::vector<KeyEvent> keys;
    // The 200 values are all different, so a lost or swapped byte shows up at its own index.
    for (int i = 0; i < 200; ++i) keys.push_back({0, static_cast<unsigned char>(i)});
    host().setKeys(keys);
    ic::platform::Sleep(5000);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(ic::platform::_getch(), i);
}

TEST_F(Keyboard, GetcheEchoesAtTheCursor) {
    ic::con->setWndSize(50, 25);
    ic::shorties::gotoxy(0, 24);
    host().setKeys({{0, 'q'}, {0, 13}});
    EXPECT_EQ(ic::platform::_getche(), 'q');
    EXPECT_EQ(model().cell(0, 24).ch, 'q');
    EXPECT_EQ(ic::con->getCurPosX(), 1);
    EXPECT_EQ(ic::platform::_getche(), 13);  // Enter shows nothing: back to column 0
    // The cursor stood at column 1 when Enter was read, so a glyph for byte 13 would have landed
    // in this cell.
    EXPECT_EQ(model().cell(1, 24).ch, ' ');
    EXPECT_EQ(ic::con->getCurPosX(), 0);
}

using Clock = ic::ConsoleTest;

TEST_F(Clock, PausesAndTonesMoveTheVirtualClockAndAreRecorded) {
    host().setFrames(host::headless::Frames::all);
    // Two cells keep the expected frame short: one line of two characters and one line of two
    // attributes in hexadecimal.
    ic::con->setWndSize(2, 1);
    EXPECT_TRUE(ic::platform::Beep(523, 125));
    ic::platform::Sleep(50);
    EXPECT_EQ(host().now(), 175u);
    EXPECT_FALSE(ic::platform::Beep(20, 125));  // no such tone: refused at once
    EXPECT_EQ(host().now(), 175u);
    // The frame carries t=125, the moment the sleep begins after the 125 ms tone, not 175 when it
    // ends. The refused tone leaves no record.
    EXPECT_EQ(records,
              "beep t=0 f=523 d=125\n"
              "frame t=125 at=sleep:50 size=2x1 cursor=0,0\n"
              "  \n"
              "0707\n");  // a fresh console's grey on black
}

TEST_F(Clock, MaxMsEndsTheRunOnceAPauseOrToneCarriesTheClockPastIt) {
    host().setMaxMs(300);
    ic::platform::Sleep(150);
    ic::platform::Sleep(150);  // exactly 300: not past
    EXPECT_THROW(ic::platform::Beep(600, 1), RunEnded);
    // The clock moves first and the limit is checked afterwards: 300 + 1 = 301 is already in place
    // when the exception arrives.
    EXPECT_EQ(host().now(), 301u);
}

TEST_F(Clock, SaturatesInsteadOfWrappingRound) {
    // However long the pauses and tones the host is given, its clock never
    // runs backwards.
    if (sizeof(unsigned long) < sizeof(std::uint64_t))
        GTEST_SKIP() << "pauses of 32 bits cannot carry the clock to its end in a few calls";
    // Where unsigned long has 64 bits, this one value is as large as the clock can hold, so a
    // second pause is enough to overflow a plain addition.
    const unsigned long longest = std::numeric_limits<unsigned long>::max();
    host().pause(longest);
    const std::uint64_t before = host().now();
    host().pause(longest);
    // Adding the longest pause to a clock at its maximum would wrap to one less than before, which
    // this comparison catches.
    EXPECT_GE(host().now(), before);
    host().tone(600, longest);
    EXPECT_EQ(host().now(), std::numeric_limits<std::uint64_t>::max());
}

TEST(Rand, FifteenBitGeneratorFromAFreshStart) {
    // The generator's state outlives a single test, so the sequence is predictable only after a
    // reset.
    device::resetRand();
    // These are the well-known first values of the Microsoft C runtime's rand with seed 1; game
    // behaviour that depends on random numbers repeats only if they hold.
    EXPECT_EQ(ic::platform::rand(), 41);
    EXPECT_EQ(ic::platform::rand(), 18467);
    EXPECT_EQ(ic::platform::rand(), 6334);
    for (int i = 0; i < 10000; ++i) {
        const int r = ic::platform::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
    device::resetRand();
    EXPECT_EQ(ic::platform::rand(), 41);
}

}  // namespace
