// The tones' beat on clock readings the test hands in: where a tone starts
// and ends, when it continues the last one, how long is left to wait.
#include "host/sound/tone_beat.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace host::sound {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// An arbitrary origin: the beat counts from whatever a host's clock does.
constexpr BeatTime T = 3600s;

// The tone before: where it ended and when its call returned.
struct Last {
    BeatTime end;
    BeatTime returned;
};

struct Placing {
    const char* what;
    std::optional<Last> last;
    bool forgotten;  // forget() after the last tone
    BeatTime now;
    unsigned long ms;
    BeatTime start;
    BeatTime end;
    unsigned long placedMs;
    bool continues;
};

TEST(ToneBeat, PlacesEachToneByTheRules) {
    constexpr unsigned long most = ToneBeat::kLongestMs;
    const Placing cases[] = {
        {"first tone", {}, false, T, 125, T, T + 125ms, 125, false},
        {"asked the moment the last returned, on time", Last{T, T}, false, T, 125, T, T + 125ms, 125, true},
        {"asked within the slack", Last{T, T}, false, T + 999us, 125, T, T + 125ms, 125, true},
        {"asked at the slack", Last{T, T}, false, T + 1ms, 125, T + 1ms, T + 126ms, 125, false},
        {"asked long after", Last{T, T}, false, T + 50ms, 125, T + 50ms, T + 175ms, 125, false},
        // The slack counts from the return, however late it was.
        {"last returned late within the catch-up", Last{T, T + 19999us}, false, T + 20500us, 125, T, T + 125ms,
         125, true},
        {"last returned late by the catch-up", Last{T, T + 20ms}, false, T + 20ms, 125, T + 20ms, T + 145ms, 125,
         false},
        {"last returned later than the catch-up", Last{T, T + 30ms}, false, T + 30200us, 125, T + 30200us,
         T + 155200us, 125, false},
        {"a reading from before the last return", Last{T, T + 500us}, false, T + 200us, 125, T + 200us,
         T + 125200us, 125, false},
        {"after forget()", Last{T, T + 500us}, true, T + 500us, 125, T + 500us, T + 125500us, 125, false},
        {"zero-length, first", {}, false, T, 0, T, T, 0, false},
        {"zero-length, continuing", Last{T, T}, false, T + 300us, 0, T, T, 0, true},
        {"the longest tone", {}, false, T, most, T, T + milliseconds(most), most, false},
        {"longer than the longest, cut", {}, false, T, std::numeric_limits<unsigned long>::max(), T,
         T + milliseconds(most), most, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToneBeat beat;
        if (c.last) {
            // The tone before, asked for on its own, 125 ms long.
            const BeatTone before = beat.place(c.last->end - 125ms, 125);
            ASSERT_EQ(before.end, c.last->end);
            beat.returned(before, c.last->returned);
        }
        if (c.forgotten) beat.forget();
        const BeatTone tone = beat.place(c.now, c.ms);
        EXPECT_EQ(tone.start, c.start);
        EXPECT_EQ(tone.end, c.end);
        EXPECT_EQ(tone.ms, c.placedMs);
        EXPECT_EQ(tone.continues, c.continues);
    }
}

TEST(ToneBeat, WaitsInWholeMillisecondsNeverEndingEarly) {
    struct Case {
        BeatTime now;
        unsigned long left;
    };
    BeatTone tone;
    tone.start = T;
    tone.end = T + 125ms;
    tone.ms = 125;
    const Case cases[] = {{T, 125},           {T + 500us, 125}, {T + 124ms, 1}, {T + 124001us, 1},
                          {T + 124999us, 1}, {T + 125ms, 0},   {T + 130ms, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.now - T).count() << " ns in");
        EXPECT_EQ(tone.msLeft(c.now), c.left);
    }
    BeatTone empty;
    empty.start = empty.end = T;
    EXPECT_EQ(empty.msLeft(T), 0u);
}

TEST(ToneBeat, LateReturnsDoNotAddUpOverAPhrase) {
    // Four tones of 125 ms; each call returns late by late (a sleeper's
    // wake-up), and the next is asked for gap after that return.
    struct Case {
        BeatTime late;
        BeatTime gap;
        BeatTime lastEnd;  // since the first was asked for
    };
    const Case cases[] = {
        {0ns, 0ns, 500ms},
        {300us, 200us, 500ms},
        {19999us, 999us, 500ms},
        // The sound has stopped: each tone starts when asked for.
        {20ms, 0ns, 4 * 125ms + 3 * 20ms},
        // The caller's own time between tones is too long to be its overhead.
        {0ns, 1ms, 4 * 125ms + 3 * 1ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "late by " << c.late.count() << " ns, then " << c.gap.count() << " ns");
        ToneBeat beat;
        BeatTime now = T;
        BeatTone tone;
        for (int k = 0; k < 4; ++k) {
            tone = beat.place(now, 125);
            EXPECT_EQ(tone.continues, k > 0 && c.lastEnd == 500ms) << "tone " << k;
            now = tone.end + c.late;
            beat.returned(tone, now);
            now += c.gap;
        }
        EXPECT_EQ(tone.end - T, c.lastEnd);
    }
}

}  // namespace
}  // namespace host::sound
