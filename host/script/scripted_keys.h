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
    // events in any order; they are delivered by time.
    explicit ScriptedKeys(std::vector<KeyEvent> events = {});

    // Whether a byte is waiting at time now.
    bool waiting(std::uint64_t now) const;
    // The next byte's time; nothing once the script is used up.
    std::optional<std::uint64_t> nextTime() const;
    // Takes the next byte; only while one is left.
    unsigned char take();
    // Adds one byte, after every byte not yet taken of its time or earlier
    // (a test that steers from what it sees).
    void add(KeyEvent key);

    std::size_t left() const { return events_.size() - next_; }

private:
    std::vector<KeyEvent> events_;
    std::size_t next_ = 0;
};

}  // namespace host::script
