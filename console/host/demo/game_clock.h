// The game's own clock in a real terminal, kept as the headless runner keeps
// its virtual one: the pauses and tones so far, plus the time spent waiting
// for keys. A byte stamped with this clock at the moment the game reads it
// is read by the same tick when the runner replays it: the runner delivers a
// byte once its time is at or before the clock, and a key wait moves the
// clock to the byte's time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace ic::host::demo {

class GameClock {
public:
    std::uint64_t now() const { return now_; }

    // Called after a pause or a tone of ms milliseconds.
    void passed(std::uint64_t ms);

    // Called when the game asked for a key and none was waiting.
    void sawNoKey() { noKeyAt_ = now_; }

    // Called when the game has read a byte, with how long the read waited
    // for it (zero when the byte was already there);
    // returns the byte's time. A wait counts in whole milliseconds, rounded
    // up. A byte read at the very moment the game was told no key was
    // waiting counts one millisecond later: in a replay, it must not be
    // waiting yet when the game asks.
    std::uint64_t read(std::chrono::nanoseconds waited);

private:
    void add(std::uint64_t ms);

    std::uint64_t now_ = 0;
    std::optional<std::uint64_t> noKeyAt_;
};

}  // namespace ic::host::demo
