// A jingle of the shape level setup plays (rules::kJingle*: 33 tones of
// 125 ms in six phrases with a pause after each, every pitch within 493 to
// 1046 Hz). The tune is the tests' own; the player knows nothing of the
// game's.
#pragma once

#include <array>
#include <cstddef>

#include "tests/support/game_rules.h"

namespace host::sound {

inline constexpr std::array<unsigned long, rules::kJingleTones> tune{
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
    for (std::size_t p = 0; p < rules::kJinglePhraseTones.size(); ++p) {
        for (std::size_t k = 0; k < rules::kJinglePhraseTones[p]; ++k) tone(tune[next++], rules::kJingleToneMs);
        pause(rules::kJinglePhrasePauseMs[p]);
    }
}

}  // namespace host::sound
