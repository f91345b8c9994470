#include "host/script/game_clock.h"

#include <limits>

namespace host::script {

void GameClock::add(std::uint64_t ms) {
    // Saturates, as the runner's clock does.
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    now_ = ms > most - now_ ? most : now_ + ms;
}

void GameClock::passed(std::uint64_t ms) { add(ms); }

std::uint64_t GameClock::read(std::chrono::nanoseconds waited) {
    if (waited.count() > 0)
        add(static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(waited).count()));
    if (noKeyAt_ && *noKeyAt_ == now_) add(1);
    noKeyAt_.reset();
    return now_;
}

}  // namespace host::script
