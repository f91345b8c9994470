// The tones' beat: where each tone starts and ends, when a tone continues
// the last one, and how a host waits for a tone's end. Every host that
// plays tones keeps time by it (the terminal's tone player, the web page,
// Windows' Beep), each on its own monotonic clock, whose readings it hands
// in: the beat has no clock of its own and makes no system call.
#pragma once

#include <chrono>

namespace host::sound {

// A reading of one monotonic clock, since any fixed origin of it.
using BeatTime = std::chrono::nanoseconds;

// One tone's place on the beat.
struct BeatTone {
    BeatTime start{};        // the last tone's end when it continues it; else when it was asked for
    BeatTime end{};          // start + ms
    unsigned long ms = 0;    // its duration, at most ToneBeat::kLongestMs
    bool continues = false;  // it follows the last tone with no gap

    // Called by a host that sleeps in whole milliseconds, as often as it
    // wakes; returns how long to sleep at now, rounded up so that the tone's
    // call never returns before its end: 0 once the end has come.
    unsigned long msLeft(BeatTime now) const;
};

class ToneBeat {
public:
    // A tone asked for less than this after the last tone's call returned
    // continues it: it starts where that one ended, so the caller's own
    // work between two tones neither opens a gap in the sound nor adds up
    // over a phrase.
    static constexpr BeatTime kContinueSlack = std::chrono::milliseconds(1);
    // A last call that returned late by less than this after its tone's end
    // (a sleeper woken late) is still continued: the phrase keeps its beat,
    // and a device still holds enough of the last tone to play on without a
    // gap. Later than that the sound has stopped, and the next tone starts
    // afresh.
    static constexpr BeatTime kCatchUpAtMost = std::chrono::milliseconds(20);
    // Beep's duration is 32 bits; a longer tone is cut to this.
    static constexpr unsigned long kLongestMs = 0xFFFFFFFFul;

    // Called by a host when a tone ms long is asked for at now;
    // returns where it starts and ends.
    BeatTone place(BeatTime now, unsigned long ms) const;

    // Called by a host when the call that played tone returns, at now (its
    // end, or later when the host woke late).
    void returned(const BeatTone& tone, BeatTime now);

    // Called by the tone player as it lets the device go: the next tone
    // starts afresh.
    void forget() { played_ = false; }

private:
    bool played_ = false;     // a tone's call has returned since the start or forget()
    BeatTime lastEnd_{};      // where that tone ended
    BeatTime lastReturn_{};   // when its call returned
};

}  // namespace host::sound
