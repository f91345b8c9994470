#include "console/host/tone_player.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "console/host/tone_stream.h"

namespace ic::host {
namespace {

using time_point = ToneClock::time_point;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

class SteadyClock final : public ToneClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(time_point t) override {
        // A sleeper wakes a tenth of a millisecond late or worse, which
        // would add up over a jingle: sleep to just short of t, then watch
        // the clock until t (yielding would hand the processor away for a
        // whole time slice).
        constexpr nanoseconds spin = milliseconds(1);
        if (t - now() > spin) std::this_thread::sleep_until(t - spin);
        while (now() < t) {
        }
    }
};

// A tone called for less than this after the previous call returned
// continues that tone: it starts where that one ended, so the caller's own
// overhead neither opens a gap in the sound nor adds up over a phrase.
constexpr nanoseconds continueSlack = milliseconds(1);
// A previous call that returned late by less than this, because the system
// woke the player late, is still continued: the phrase keeps its beat, and
// the device still holds enough of the last tone to play on without a gap.
constexpr nanoseconds catchUpAtMost = milliseconds(20);

// After the device failed, or could not be opened, the player stays silent
// and tries again at the first tone that starts this long after.
constexpr nanoseconds retryAfter = std::chrono::seconds(10);


}  // namespace

struct TonePlayer::Impl {
    std::string device;
    SteadyClock steady;
    ToneClock* clock;
    bool hasLast = false;
    time_point lastEnd{};     // when the previous tone ended, by the clock
    time_point lastReturn{};  // when its call returned
    unsigned long lastMs = 0;
    ToneStream stream;
    bool tried = false;
    time_point failedAt{};

    Impl(std::string dev, ToneClock* c) : device(std::move(dev)), clock(c ? c : &steady) {}

    void play(unsigned long hz, unsigned long ms) {
        const time_point now = clock->now();
        const bool continues = hasLast && now >= lastReturn && now - lastReturn < continueSlack &&
                               lastReturn - lastEnd < catchUpAtMost;
        const time_point start = continues ? lastEnd : now;
        // Beep's duration is 32 bits; longer could overflow the clock.
        ms = std::min(ms, 0xFFFFFFFFul);
        const time_point deadline = start + milliseconds(ms);
        if (!stream.isOpen() && !continues && (!tried || now - failedAt >= retryAfter)) {
            tried = true;
            if (!stream.open(device)) failedAt = now;
        }
        if (stream.isOpen() && ms > 0) {
            stream.send(hz, ms, start, deadline, continues, *clock);
            if (!stream.isOpen()) failedAt = now;
        }
        clock->sleepUntil(deadline);
        hasLast = true;
        lastEnd = deadline;
        lastReturn = clock->now();
        lastMs = ms;
    }

    void close() {
        stream.finish(hasLast ? lastMs : 0, *clock);
        tried = false;
        hasLast = false;
    }
};

TonePlayer::TonePlayer() : TonePlayer("default") {}

TonePlayer::TonePlayer(std::string device, ToneClock* clock)
    : impl_(std::make_unique<Impl>(std::move(device), clock)) {}

TonePlayer::~TonePlayer() { close(); }

void TonePlayer::play(unsigned long hz, unsigned long ms) { impl_->play(hz, ms); }

void TonePlayer::close() { impl_->close(); }

}  // namespace ic::host
