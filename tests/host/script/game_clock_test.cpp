// The game clock: pauses and tones add their length, key waits their time
// rounded up to whole milliseconds, and a byte read just after the game was
// told "no key" counts a millisecond later.
#include <gtest/gtest.h>

#include <vector>

#include "host/script/game_clock.h"

namespace {

using namespace std::chrono_literals;
using host::script::GameClock;

TEST(GameClock, AddsWhatTheGameWaited) {
    struct Step {
        enum { pass, noKey, read } what;
        std::chrono::nanoseconds amount;  // ms for pass; the wait for read
        std::uint64_t now;                // the clock after the step (read: the byte's time)
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"pauses and tones add up", {{Step::pass, 150ns, 150}, {Step::pass, 125ns, 275}}},
        {"a byte already waiting takes no time", {{Step::pass, 150ns, 150}, {Step::read, 0ns, 150}}},
        {"a wait is rounded up", {{Step::read, 2999ms + 1ns, 3000}, {Step::read, 1ns, 3001}}},
        {"a whole wait is kept", {{Step::read, 40ms, 40}, {Step::pass, 150ns, 190}}},
        {"read after no key at the same moment is one later",
         {{Step::pass, 150ns, 150}, {Step::noKey, 0ns, 150}, {Step::read, 0ns, 151}}},
        {"no key in an earlier tick does not matter",
         {{Step::noKey, 0ns, 0}, {Step::pass, 150ns, 150}, {Step::read, 0ns, 150}}},
        {"a wait already moved past the moment",
         {{Step::noKey, 0ns, 0}, {Step::read, 5ms, 5}, {Step::read, 0ns, 5}}},
        {"no key counts once",
         {{Step::noKey, 0ns, 0}, {Step::read, 0ns, 1}, {Step::read, 0ns, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameClock clock;
        for (const Step& s : c.steps) {
            switch (s.what) {
            case Step::pass: clock.passed(static_cast<std::uint64_t>(s.amount.count())); break;
            case Step::noKey: clock.sawNoKey(); break;
            case Step::read: EXPECT_EQ(clock.read(s.amount), s.now); break;
            }
            EXPECT_EQ(clock.now(), s.now);
        }
    }
}

TEST(GameClock, SaturatesInsteadOfWrapping) {
    GameClock clock;
    clock.passed(~std::uint64_t{0} - 5);
    clock.passed(150);
    EXPECT_EQ(clock.now(), ~std::uint64_t{0});
}

}  // namespace
