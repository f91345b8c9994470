#include "host/script/scripted_keys.h"

#include <algorithm>

namespace host::script {

namespace {
bool earlier(const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; }
}  // namespace

ScriptedKeys::ScriptedKeys(std::vector<KeyEvent> events) : events_(std::move(events)) {
    // Most scripts come in order already: then no sort, and none of its
    // scratch memory.
    if (!std::is_sorted(events_.begin(), events_.end(), earlier))
        std::stable_sort(events_.begin(), events_.end(), earlier);
}

bool ScriptedKeys::waiting(std::uint64_t now) const {
    return next_ < events_.size() && events_[next_].time <= now;
}

std::optional<std::uint64_t> ScriptedKeys::nextTime() const {
    if (next_ >= events_.size()) return std::nullopt;
    return events_[next_].time;
}

unsigned char ScriptedKeys::take() { return static_cast<unsigned char>(events_[next_++].byte); }

void ScriptedKeys::add(KeyEvent key) {
    const auto at = std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(), key, earlier);
    events_.insert(at, key);
}

}  // namespace host::script
