/*
 * Waits on cv for the time left by now(), rechecking done() at each wake-up.
 */
#include "host/sound/tone_clock.h"

namespace host::sound {

void ToneClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          time_point deadline, const std::function<bool()>& done) {
    cv.wait_for(lock, deadline - now(), done);
}

}  // namespace host::sound
