// The game clock: the pauses and tones so far, plus the time spent waiting
// for keys, in milliseconds; it saturates instead of wrapping, so it never
// runs backwards. The headless runner's virtual clock is one, and so is the
// clock a recording or a replay keeps in a real terminal. A byte stamped
// with it at the moment the game reads it is read by the same tick when the
// runner replays it (host/script/scripted_keys.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace host::script {

class GameClock {
public:
    std::uint64_t now() const { return now_; }

    // Called after a pause or a tone of ms milliseconds.
    void passed(std::uint64_t ms);

    // Called when a key wait took the byte due at time t: the clock moves
    // on to t, never back.
    void reach(std::uint64_t t) {
        if (t > now_) now_ = t;
    }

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

}  // namespace host::script
