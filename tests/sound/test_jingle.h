// A jingle of the shape level setup plays: 33 tones of 125 ms in phrases of
// 4, 3, 4, 3, 4 and 15, a 50 ms pause after each of the first five phrases
// and 900 ms after the last, every pitch within 493 to 1046 Hz. The tune is
// the tests' own; the player knows nothing of the game's.
#pragma once

#include <array>
#include <cstddef>

namespace sound_test {

inline constexpr unsigned long toneMs = 125;
inline constexpr std::array<std::size_t, 6> phraseTones{4, 3, 4, 3, 4, 15};
inline constexpr std::array<unsigned long, 6> phrasePauseMs{50, 50, 50, 50, 50, 900};
inline constexpr unsigned long lowestHz = 493;
inline constexpr unsigned long highestHz = 1046;
// 33 * 125 + 5 * 50 + 900
inline constexpr unsigned long jingleMs = 5275;

inline constexpr std::array<unsigned long, 33> tune{
    523, 659, 784, 1046,                                                  //
    988, 784, 659,                                                        //
    587, 698, 880, 988,                                                   //
    880, 698, 587,                                                        //
    523, 659, 784, 659,                                                   //
    523, 587, 659, 698, 784, 880, 988, 1046, 988, 880, 784, 659, 587, 523, 493,
};

// Calls tone(hz, ms) for each tone and pause(ms) after each phrase.
template <class Tone, class Pause>
void playJingle(Tone&& tone, Pause&& pause) {
    std::size_t next = 0;
    for (std::size_t p = 0; p < phraseTones.size(); ++p) {
        for (std::size_t k = 0; k < phraseTones[p]; ++k) tone(tune[next++], toneMs);
        pause(phrasePauseMs[p]);
    }
}

}  // namespace sound_test
