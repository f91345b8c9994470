#include "host/sound/tone_beat.h"

#include <algorithm>

namespace host::sound {

unsigned long BeatTone::msLeft(BeatTime now) const {
    if (now >= end) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    return static_cast<unsigned long>(left.count());
}

BeatTone ToneBeat::place(BeatTime now, unsigned long ms) const {
    BeatTone tone;
    // A reading from before the last call returned is no call after it.
    tone.continues = played_ && now >= lastReturn_ && now - lastReturn_ < kContinueSlack &&
                     lastReturn_ - lastEnd_ < kCatchUpAtMost;
    tone.start = tone.continues ? lastEnd_ : now;
    tone.ms = std::min(ms, kLongestMs);
    tone.end = tone.start + std::chrono::milliseconds(tone.ms);
    return tone;
}

void ToneBeat::returned(const BeatTone& tone, BeatTime now) {
    played_ = true;
    lastEnd_ = tone.end;
    lastReturn_ = now;
}

}  // namespace host::sound
