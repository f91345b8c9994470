/*
 * Reads one channel of a 16-bit WAV file and finds the structure in its samples. What readWav
 * returns feeds the rest: soundRuns splits the samples at long silences, joins looks within one
 * run for the short dips between tones, and toneBounds adds the run's ends to those dips.
 * Positions are frame indexes with exclusive ends, so one function's result can go straight into
 * the next.
 */
#include "tests/host/sound/recording.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>

namespace host::sound {
namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

Recording readWav(const std::string& path) {
    Recording rec;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return rec;
    unsigned bits = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = le32(&b[at + 4]);
        const std::size_t body = at + 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && body + 16 <= b.size()) {
            rec.channels = le16(&b[body + 2]);
            rec.rate = le32(&b[body + 4]);
            bits = le16(&b[body + 14]);
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            // A data chunk that comes before fmt finds bits still 0 and is refused too.
            if (bits != 16 || rec.channels == 0) return Recording{};
            // A recorder stopped short may leave the size unset: take what is there.
            const std::size_t bytes = std::min<std::size_t>(size, b.size() - body);
            const std::size_t frames = bytes / (2 * rec.channels);
            rec.samples.resize(frames);
            // Takes the first channel of each frame; the others are stepped over.
            for (std::size_t f = 0; f < frames; ++f)
                rec.samples[f] = static_cast<std::int16_t>(le16(&b[body + 2 * rec.channels * f]));
            return rec;
        }
        // Chunks are padded to even length: a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    return Recording{};
}

std::vector<Run> soundRuns(const std::vector<std::int16_t>& s, std::size_t minSilence, int quiet) {
    std::vector<Run> runs;
    std::size_t quietSince = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) > quiet) {
            if (!inRun) runs.push_back({i, i + 1});
            inRun = true;
            runs.back().end = i + 1;
            quietSince = i + 1;
        } else if (inRun && i + 1 - quietSince >= minSilence) {
            inRun = false;
        }
    }
    return runs;
}

// Judges loudness over a window because single samples pass through zero within every wave. A dip
// shows only if more than 2 * halfWindow samples in a row stay below half the peak.
std::vector<std::size_t> joins(const std::vector<std::int16_t>& s, Run run, std::size_t halfWindow) {
    int peak = 0;
    for (std::size_t i = run.begin; i < run.end; ++i) peak = std::max(peak, std::abs(int(s[i])));
    // Sliding maximum of |s| over [i - halfWindow, i + halfWindow].
    std::vector<int> loud(run.end - run.begin, 0);
    // Indexes in rising order with falling loudness, so the front is the window's maximum.
    std::deque<std::size_t> window;
    std::size_t next = run.begin;
    for (std::size_t i = run.begin; i < run.end; ++i) {
        for (; next < run.end && next <= i + halfWindow; ++next) {
            while (!window.empty() && std::abs(int(s[window.back()])) <= std::abs(int(s[next]))) window.pop_back();
            window.push_back(next);
        }
        while (window.front() + halfWindow < i) window.pop_front();
        loud[i - run.begin] = std::abs(int(s[window.front()]));
    }
    std::vector<std::size_t> found;
    // Dips touching either end of the run are its fade in and fade out.
    std::size_t i = 0;
    while (i < loud.size() && 2 * loud[i] < peak) ++i;
    while (i < loud.size()) {
        if (2 * loud[i] >= peak) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < loud.size() && 2 * loud[j] < peak) ++j;
        if (j == loud.size()) break;
        // The window narrows a dip equally from both sides, so its middle holds: 100 to 120 in a
        // run beginning at 1000 gives 1110.
        found.push_back(run.begin + (i + j) / 2);
        i = j;
    }
    return found;
}

// Neighbouring bounds enclose one tone: three dips give five bounds, four tones.
std::vector<std::size_t> toneBounds(const std::vector<std::int16_t>& s, Run run, std::size_t halfWindow) {
    std::vector<std::size_t> bounds{run.begin};
    const auto inner = joins(s, run, halfWindow);
    bounds.insert(bounds.end(), inner.begin(), inner.end());
    bounds.push_back(run.end);
    return bounds;
}

std::size_t upwardCrossings(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end) {
    std::size_t n = 0;
    int sign = 0;
    for (std::size_t i = begin; i < end && i < s.size(); ++i) {
        const int now = s[i] > 0 ? 1 : s[i] < 0 ? -1 : 0;
        // Zeros keep the last sign, so -3, 0, 2 counts once.
        if (now == 0) continue;
        if (sign < 0 && now > 0) ++n;
        sign = now;
    }
    return n;
}

}  // namespace host::sound
