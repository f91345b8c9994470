// The samples of one tone: a sine at the tone's pitch with short fades at
// both ends, so tones laid end to end join without a click and without a
// gap. A pure function of pitch, duration and sample rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host::sound {

// Length of the fade in and of the fade out, where the tone is long enough.
inline constexpr unsigned toneFadeMs = 3;
// Peak level as a fraction of full scale: loud enough, never clipping.
inline constexpr double toneLevel = 0.3;

// Frames a tone of ms milliseconds takes at rate frames per second,
// rounded to the nearest frame.
std::size_t toneFrames(unsigned long ms, unsigned rate);

// Mono signed 16-bit samples of hz for ms milliseconds at rate, exactly
// toneFrames(ms, rate) of them. A pitch at or above half the rate cannot be
// represented and gives silence of the same length.
std::vector<std::int16_t> toneSamples(unsigned long hz, unsigned long ms, unsigned rate);

// Frames first to first + out.size() - 1 of that same tone (those past its
// end are 0), for writing a long tone a piece at a time.
void toneSampleRange(unsigned long hz, unsigned long ms, unsigned rate, std::size_t first,
                     std::span<std::int16_t> out);

}  // namespace host::sound
