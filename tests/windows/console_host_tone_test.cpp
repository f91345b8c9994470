// The real console's host keeps the game's time through its tones: a phrase
// lasts its tones' durations whether Beep plays, refuses at once (Wine, a
// system without a sound device, a pitch Beep does not take) or is muted.
// No console is needed: nothing asked for a window to keep.
#include <gtest/gtest.h>

#include <chrono>

#include "windows/console_host.h"

namespace {

using std::chrono::milliseconds;

// Timing on a loaded machine can only be late, never early. The bound
// above stays under a phrase waited out twice (Beep's time and then the
// whole duration again), the fault it is there for.
constexpr milliseconds slowMachine{450};

TEST(ConsoleHostTones, APhraseLastsItsTonesWhateverBeepDoes) {
    struct Case {
        const char* what;
        bool muted;
        unsigned long hz;
    };
    const Case cases[] = {
        {"sounded", false, 784},
        {"a pitch Beep refuses", false, 20},
        {"muted", true, 784},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        windows::ConsoleHost host;
        host.setMuted(c.muted);
        const auto from = std::chrono::steady_clock::now();
        for (int k = 0; k < 4; ++k) host.tone(c.hz, 125);
        const auto took = std::chrono::steady_clock::now() - from;
        EXPECT_GE(took, milliseconds(4 * 125));
        EXPECT_LE(took, milliseconds(4 * 125) + slowMachine);
    }
}

TEST(ConsoleHostTones, AToneAfterAPauseStartsWhenAskedFor) {
    // The pause is the game's own time: the tone after it lasts its whole
    // duration, not what was left of a beat.
    windows::ConsoleHost host;
    host.setMuted(true);
    host.tone(784, 125);
    host.pause(50);
    const auto from = std::chrono::steady_clock::now();
    host.tone(659, 125);
    EXPECT_GE(std::chrono::steady_clock::now() - from, milliseconds(125));
}

}  // namespace
