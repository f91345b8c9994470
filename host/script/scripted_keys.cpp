/*
 * Keeps key events sorted by time and hands them out through the cursor next_, which take() alone
 * moves. Taken events stay in the vector, before the cursor.
 */
#include "host/script/scripted_keys.h"

#include <algorithm>

namespace host::script {

namespace {
bool earlier(const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; }
}  // namespace

ScriptedKeys::ScriptedKeys(std::vector<KeyEvent> events, std::optional<std::uint64_t> end)
    : events_(std::move(events)), end_(end) {
    // Most scripts come in order already: then no sort, and none of its
    // scratch memory.
    if (!std::is_sorted(events_.begin(), events_.end(), earlier))
        std::stable_sort(events_.begin(), events_.end(), earlier);
}

bool ScriptedKeys::waiting(std::uint64_t now) const {
    const std::optional<std::uint64_t> next = nextTime();
    return next && *next <= now;
}

std::optional<std::uint64_t> ScriptedKeys::nextTime() const {
    // A byte at exactly the end mark's time still comes.
    if (next_ >= events_.size() || (end_ && events_[next_].time > *end_)) return std::nullopt;
    return events_[next_].time;
}

std::optional<std::uint64_t> ScriptedKeys::cutShort(std::uint64_t now, std::uint64_t ms) const {
    // Subtracting avoids overflow in now + ms. With the end at 100 and now 90, 10 ms fits and 11
    // gives 100.
    if (!end_ || (now <= *end_ && ms <= *end_ - now)) return std::nullopt;
    return *end_;
}

unsigned char ScriptedKeys::take() { return static_cast<unsigned char>(events_[next_++].byte); }

void ScriptedKeys::add(KeyEvent key) {
    // Searched from next_, so a key timed before those already taken comes next instead of being
    // lost.
    const auto at = std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(), key, earlier);
    events_.insert(at, key);
}

}  // namespace host::script
