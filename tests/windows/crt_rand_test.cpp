// The game's random numbers on Windows are the C runtime's rand: never
// seeded, so a fresh program draws the runtime's first values, the same as
// the console layer's copy on every other platform (state 1, times 214013
// plus 2531011, bits 16 to 30). A program of its own, so that nothing draws
// before the test.
#include <gtest/gtest.h>

#include "console/platform.h"

namespace {

TEST(CRuntimeRand, AFreshProgramDrawsTheRuntimesFirstValues) {
    EXPECT_EQ(ic::platform::rand(), 41);
    EXPECT_EQ(ic::platform::rand(), 18467);
    EXPECT_EQ(ic::platform::rand(), 6334);
}

}  // namespace
