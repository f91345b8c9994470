// The one key-timing engine: the keys of a parsed key script against the
// game clock (host/script/game_clock.h), as the headless runner delivers
// them and a replay gives them back. Bytes come by time, in script order
// within one time; a byte is waiting once its time is at or before the
// clock; a key wait with no byte waiting moves the clock to the next
// byte's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/script/key_script.h"

namespace host::script {

class ScriptedKeys {
public:
    // events in any order; they are delivered by time. end: the end
    // mark's time, if any.
    explicit ScriptedKeys(std::vector<KeyEvent> events = {}, std::optional<std::uint64_t> end = {});
    explicit ScriptedKeys(KeyScript script) : ScriptedKeys(std::move(script.keys), script.end) {}

    // Whether a byte is waiting at time now.
    bool waiting(std::uint64_t now) const;
    // The next byte's time; nothing once the script is used up, or when
    // its end comes first.
    std::optional<std::uint64_t> nextTime() const;
    // The end mark's time, if the script has one.
    std::optional<std::uint64_t> end() const { return end_; }
    // Called before a pause or tone of ms from now; the end mark's time
    // when it comes before the pause or tone is over, else nothing.
    std::optional<std::uint64_t> cutShort(std::uint64_t now, std::uint64_t ms) const;
    // Takes the next byte; only while one is left.
    unsigned char take();
    // Adds one byte, after every byte not yet taken of its time or earlier
    // (a test that steers from what it sees).
    void add(KeyEvent key);

    std::size_t left() const { return events_.size() - next_; }

private:
    std::vector<KeyEvent> events_;
    std::size_t next_ = 0;
    std::optional<std::uint64_t> end_;
};

}  // namespace host::script
