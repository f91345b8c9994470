// The monotonic clock the tone player and its device stream keep time by,
// in a header of its own: the player hands it to the stream, and tests hand
// the player one of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace host::sound {

// The monotonic clock the player times tones by. The player uses the steady
// clock unless a test hands it one of its own.
class ToneClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~ToneClock() = default;
    virtual time_point now() = 0;
    // Returns at t, or as soon after as the system allows.
    virtual void sleepUntil(time_point t) = 0;
    // Called by the player while the device opens (on a thread of its own);
    // returns once done() holds (cv is notified then) or the clock reaches
    // deadline. The steady clock waits out the real time left.
    virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           time_point deadline, const std::function<bool()>& done);
};

}  // namespace host::sound
