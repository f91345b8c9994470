/*
 * Sorts the script once by time, then walks it with one index that only take() moves, so asking
 * what waits or comes next consumes nothing.
 */
#include "console/host/demo/scripted_keys.h"

#include <algorithm>

namespace ic::host::demo {

ScriptedKeys::ScriptedKeys(std::vector<KeyEvent> events) : events_(std::move(events)) {
    std::stable_sort(events_.begin(), events_.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
}

bool ScriptedKeys::waiting(std::uint64_t now) const {
    return next_ < events_.size() && events_[next_].time <= now;
}

std::optional<std::uint64_t> ScriptedKeys::nextTime() const {
    if (next_ >= events_.size()) return std::nullopt;
    return events_[next_].time;
}

// Needs left() above zero: the index is not tested here.
unsigned char ScriptedKeys::take() { return static_cast<unsigned char>(events_[next_++].byte); }

}  // namespace ic::host::demo
