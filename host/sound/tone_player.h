// Tones on the default sound device, timed by the monotonic clock: play()
// returns when the tone's duration is over, whatever the device latency.
// Without a device (or built without ALSA) it waits silently for the same
// time. Used by the terminal host behind Beep.
#pragma once

#include <memory>
#include <string>

#include "host/sound/tone_clock.h"

namespace host::sound {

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

}  // namespace host::sound
