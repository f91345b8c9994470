// The sound device under the tone player: a stream kept open between tones,
// whose samples form a timeline, each tone after the silence of the pause
// before it. tone_stream_alsa.cpp plays on an ALSA device;
// tone_stream_silent.cpp, for builds without ALSA, never opens, so the
// player waits silently for the same time.
#pragma once

#include <memory>
#include <string>

#include "host/sound/tone_clock.h"

namespace host::sound {

class ToneStream {
public:
    ToneStream();
    ~ToneStream();
    ToneStream(const ToneStream&) = delete;
    ToneStream& operator=(const ToneStream&) = delete;

    bool isOpen() const;
    // Opens the named device without ever blocking; false when it cannot.
    bool open(const std::string& device);
    // Writes the tone starting at start (by the clock), after the silence of
    // the pause before it unless it continues the previous tone. Returns
    // when all of it is with the device, or at deadline, dropping the rest.
    // A device that fails is closed.
    void send(unsigned long hz, unsigned long ms, ToneClock::time_point start,
              ToneClock::time_point deadline, bool continues, ToneClock& clock);
    // Lets the last tone (lastMs long) finish and closes the device.
    void finish(unsigned long lastMs, ToneClock& clock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host::sound
