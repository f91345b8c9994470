// Keys from a parsed key script against a clock, as the headless runner
// delivers them: by time, in script order within one time; a byte is
// waiting once its time is at or before the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/host/key_script.h"

namespace ic::host::demo {

class ScriptedKeys {
public:
    explicit ScriptedKeys(std::vector<KeyEvent> events);

    // Whether a byte is waiting at time now.
    bool waiting(std::uint64_t now) const;
    // The next byte's time; nothing once the script is used up.
    std::optional<std::uint64_t> nextTime() const;
    // Takes the next byte; only while one is left.
    unsigned char take();

    std::size_t left() const { return events_.size() - next_; }

private:
    std::vector<KeyEvent> events_;
    std::size_t next_ = 0;
};

}  // namespace ic::host::demo
