#include "host/sound/tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host::sound {

std::size_t toneFrames(unsigned long ms, unsigned rate) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(ms) * rate + 500) / 1000);
}

void toneSampleRange(unsigned long hz, unsigned long ms, unsigned rate, std::size_t first,
                     std::span<std::int16_t> out) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    if (hz == 0 || rate == 0 || 2 * static_cast<std::uint64_t>(hz) >= rate) return;

    const std::size_t n = toneFrames(ms, rate);
    // Short tones fade over half their length each way instead.
    const std::size_t fade = std::max<std::size_t>(1, std::min(toneFrames(toneFadeMs, rate), n / 2));
    const double peak = toneLevel * 32767.0;
    for (std::size_t k = 0; k < out.size() && first + k < n; ++k) {
        const std::size_t i = first + k;
        // The phase from exact integers, so long tones do not drift in pitch.
        const auto cycle = (static_cast<std::uint64_t>(hz) * i) % rate;
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(cycle) / rate;
        // Raised-cosine fades, taken at sample centres so the envelope is
        // small at both ends of the tone but never a run of zeros.
        double env = 1.0;
        if (i < fade)
            env = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) / fade);
        else if (i >= n - fade)
            env = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(n - i) - 0.5) / fade);
        out[k] = static_cast<std::int16_t>(std::lround(peak * env * std::sin(phase)));
    }
}

std::vector<std::int16_t> toneSamples(unsigned long hz, unsigned long ms, unsigned rate) {
    std::vector<std::int16_t> out(toneFrames(ms, rate));
    toneSampleRange(hz, ms, rate, 0, out);
    return out;
}

}  // namespace host::sound
