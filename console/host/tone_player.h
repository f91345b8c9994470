// Tones on the default sound device, timed by the monotonic clock: play()
// returns when the tone's duration is over, whatever the device latency.
// Without a device (or built without ALSA) it waits silently for the same
// time. Used by the terminal host behind Beep.
#pragma once

#include <memory>

namespace ic::host {

class TonePlayer {
public:
    TonePlayer();
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Sounds hz for ms milliseconds; returns when the duration is over.
    void play(unsigned long hz, unsigned long ms);

    // Lets the last tone finish (nothing longer) and releases the device.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ic::host
