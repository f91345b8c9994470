// Reading what a file sound device recorded, and finding the tones in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::sound {

struct Recording {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<std::int16_t> samples;  // first channel only
};

// A 16-bit PCM WAV file; rate 0 when it cannot be read.
Recording readWav(const std::string& path);

// A stretch of sound between silences, in frames.
struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Stretches of sound separated by at least minSilence frames of samples no
// louder than quiet.
std::vector<Run> soundRuns(const std::vector<std::int16_t>& s, std::size_t minSilence, int quiet = 2);

// Where one tone of a run ends and the next begins: the middle of each dip
// of the loudness (the largest magnitude within +-halfWindow frames) below
// half the run's peak.
std::vector<std::size_t> joins(const std::vector<std::int16_t>& s, Run run, std::size_t halfWindow);

// The run's start, its joins, and its end: tone k lies in
// [bounds[k], bounds[k + 1]).
std::vector<std::size_t> toneBounds(const std::vector<std::int16_t>& s, Run run, std::size_t halfWindow);

// Upward zero crossings in [begin, end); zeros do not count as a sign.
std::size_t upwardCrossings(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end);

}  // namespace host::sound
