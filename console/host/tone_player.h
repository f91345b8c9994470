// Tones on the default sound device, timed by the monotonic clock: play()
// returns when the tone's duration is over, whatever the device latency.
// Without a device (or built without ALSA) it waits silently for the same
// time. Used by the terminal host behind Beep.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ic::host {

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

class TonePlayer {
public:
    // The "default" device, the steady clock.
    TonePlayer();
    // device: an ALSA PCM name. clock: null for the steady clock; otherwise
    // it must outlive the player, and any device call the player left
    // running when it gave up waiting for it.
    explicit TonePlayer(std::string device, ToneClock* clock = nullptr);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Sounds hz for ms milliseconds; returns when the duration is over.
    void play(unsigned long hz, unsigned long ms);

    // Lets the last tone finish (nothing longer) and releases the device.
    // A later play() opens it again.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ic::host
