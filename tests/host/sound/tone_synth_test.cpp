// The samples of a tone, as a pure function of pitch, duration and rate.
#include "host/sound/tone_synth.h"
#include "tests/host/sound/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace host::sound {
namespace {

int peakOf(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end) {
    int peak = 0;
    for (std::size_t i = begin; i < end; ++i) peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

struct Length {
    unsigned long hz, ms;
    unsigned rate;
    std::size_t frames;  // ms * rate / 1000, to the nearest frame
};

TEST(ToneSynth, TakesExactlyItsDurationInFrames) {
    const Length cases[] = {
        {880, 125, 48000, 6000}, {523, 125, 44100, 5513},  // 5512.5 rounds up
        {1046, 1, 8000, 8},      {493, 1000, 22050, 22050},
        {440, 0, 48000, 0},      {30000, 50, 48000, 2400},  // above half the rate: silent, same length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << c.ms << " ms at " << c.rate);
        EXPECT_EQ(toneSamples(c.hz, c.ms, c.rate).size(), c.frames);
        EXPECT_EQ(toneFrames(c.ms, c.rate), c.frames);
    }
}

TEST(ToneSynth, PitchCountedByZeroCrossingsIsTheFrequency) {
    for (unsigned rate : {48000u, 44100u}) {
        for (unsigned long hz : {37ul, 493ul, 523ul, 880ul, 1046ul, 4000ul}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << rate);
            // One second: the crossings count the hertz, give or take the
            // cycle cut at an end.
            const auto s = toneSamples(hz, 1000, rate);
            const double second = double(upwardCrossings(s, 0, s.size()));
            EXPECT_NEAR(second, double(hz), 1.0);
            // One jingle tone of 125 ms: within a cycle of 1/8 s.
            const auto t = toneSamples(hz, 125, rate);
            EXPECT_NEAR(double(upwardCrossings(t, 0, t.size())) * 8.0, double(hz), 8.0);
        }
    }
}

TEST(ToneSynth, PitchAtOrAboveHalfTheRateIsSilence) {
    for (unsigned long hz : {24000ul, 30000ul, 32767ul}) {
        const auto s = toneSamples(hz, 20, 48000);
        EXPECT_EQ(peakOf(s, 0, s.size()), 0) << hz;
    }
    EXPECT_EQ(peakOf(toneSamples(0, 20, 48000), 0, 960), 0);
}

TEST(ToneSynth, LoudInTheBodyAndNeverClipping) {
    const int full = int(std::lround(toneLevel * 32767.0));
    for (unsigned long hz : {493ul, 1046ul}) {
        const auto s = toneSamples(hz, 125, 48000);
        // Away from the fades the sine reaches its level.
        EXPECT_NEAR(peakOf(s, 480, s.size() - 480), full, full / 100) << hz;
        EXPECT_LE(peakOf(s, 0, s.size()), full) << hz;
    }
}

// Tones laid end to end, as a phrase is: A then B.
struct Join {
    unsigned long a, b;
};

TEST(ToneSynth, TonesEndToEndJoinWithoutGapOrStep) {
    // 1046 Hz ends 130.75 cycles in and 659 Hz 82.375 in: without fades,
    // the last sample of either would stand far from zero.
    const Join joins[] = {{1046, 659}, {659, 1046}, {1046, 1046}, {493, 784}, {880, 523}};
    constexpr unsigned rate = 48000;
    const int full = int(std::lround(toneLevel * 32767.0));
    for (const auto& j : joins) {
        SCOPED_TRACE(testing::Message() << j.a << " Hz then " << j.b << " Hz");
        auto s = toneSamples(j.a, 125, rate);
        const std::size_t at = s.size();
        const auto b = toneSamples(j.b, 125, rate);
        s.insert(s.end(), b.begin(), b.end());

        // No step: across the join the samples move less than the sine
        // itself moves from one sample to the next at full level.
        const double steepest = 2.0 * std::numbers::pi * double(std::max(j.a, j.b)) / rate * full;
        EXPECT_LE(std::abs(int(s[at]) - int(s[at - 1])), steepest);
        // Both sides of the join are near zero, where a fade ends.
        EXPECT_LE(std::abs(int(s[at - 1])), full / 100);
        EXPECT_LE(std::abs(int(s[at])), full / 100);

        // No gap: every 2 ms of the pair, join included, is sounding.
        for (std::size_t w = 0; w + 96 <= s.size(); w += 48)
            ASSERT_GE(peakOf(s, w, w + 96), full / 10) << "quiet at frame " << w;
    }
}

TEST(ToneSynth, PiecesOfATonePutTogetherAreTheWholeTone) {
    for (unsigned long hz : {523ul, 1046ul}) {
        const auto whole = toneSamples(hz, 125, 44100);
        std::vector<std::int16_t> pieced;
        std::vector<std::int16_t> piece(1000);
        for (std::size_t first = 0; first < whole.size(); first += piece.size()) {
            toneSampleRange(hz, 125, 44100, first, piece);
            pieced.insert(pieced.end(), piece.begin(), piece.end());
        }
        // The last piece runs past the tone's end: zeros there.
        ASSERT_GE(pieced.size(), whole.size());
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), pieced.begin())) << hz;
        EXPECT_TRUE(std::all_of(pieced.begin() + long(whole.size()), pieced.end(), [](auto v) { return v == 0; }));
    }
}

}  // namespace
}  // namespace host::sound
