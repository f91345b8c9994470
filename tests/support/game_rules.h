// The numbers of the game's rules that more than one test relies on, each
// named once, with where it comes from in the rules. They are written from
// the rules, never read off the game, so a test that uses one checks the
// game against it. (The independent model in tests/model keeps its own
// copies on purpose; see its CMakeLists.txt.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rules {

// The console title, set once as the program starts.
inline constexpr const char* kTitle = "Gobbla by Quarzfeld";

// The console window: 50 by 25 for the title screen, 30 by 31 for play and
// for the end screens (the "@mode con" commands of the entry point and of
// level setup).
inline constexpr int kTitleWidth = 50, kTitleHeight = 25;
inline constexpr int kPlayWidth = 30, kPlayHeight = 31;

// The jingle level setup plays: 33 tones of 125 ms in six phrases of 4, 3,
// 4, 3, 4 and 15 tones, a 50 ms pause after each of the first five phrases
// and 900 ms after the last; every pitch from 493 to 1046 Hz.
inline constexpr int kJingleToneMs = 125;
inline constexpr std::array<std::size_t, 6> kJinglePhraseTones{4, 3, 4, 3, 4, 15};
inline constexpr std::array<int, 6> kJinglePhrasePauseMs{50, 50, 50, 50, 50, 900};
inline constexpr std::size_t kJingleTones = 33;
inline constexpr int kJingleLowestHz = 493;
inline constexpr int kJingleHighestHz = 1046;
// 33 * 125 + 5 * 50 + 900: how long level setup holds the game.
inline constexpr std::uint64_t kJingleMs = 5275;
static_assert([] {
    std::size_t tones = 0;
    std::uint64_t ms = 0;
    for (std::size_t p = 0; p < kJinglePhraseTones.size(); ++p) {
        tones += kJinglePhraseTones[p];
        ms += kJinglePhraseTones[p] * kJingleToneMs + static_cast<std::uint64_t>(kJinglePhrasePauseMs[p]);
    }
    return tones == kJingleTones && ms == kJingleMs;
}());

// Every tick of play ends with a pause of 150 ms, recorded as "sleep:150".
inline constexpr std::uint64_t kTickMs = 150;
inline const std::string kTickAt = "sleep:150";

// With Enter at 0 the title screen ends at once (output and commands take
// no time) and level 1's setup plays the jingle: the first tick's pause is
// stamped at the jingle's end, tick n's (from 1) kTickMs * (n - 1) later.
inline constexpr std::uint64_t kFirstTickMs = kJingleMs;
constexpr std::uint64_t tickAt(std::uint64_t n) { return kFirstTickMs + kTickMs * (n - 1); }

// A level's maze holds 224 dots (the four pellets among them), 10 points
// each: a cleared level has drawn 2240.
inline constexpr int kDots = 224;
inline constexpr int kLevelPoints = 2240;

}  // namespace rules
