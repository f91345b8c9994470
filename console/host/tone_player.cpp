#include "console/host/tone_player.h"

#include <signal.h>

#include <algorithm>
#include <system_error>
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


// A device being opened on a thread of its own. A device can block in its
// open whatever the flags (ALSA's file plugin opening a FIFO nobody reads),
// so the player never opens one on the game's thread: it waits for the
// opening at most for the tone's length, plays that tone silent if the
// device is not ready by then, and takes the device once it is. An opening
// that never returns is left behind with its thread.
struct Opening {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool opened = false;
    std::unique_ptr<ToneStream> stream = std::make_unique<ToneStream>();
};

// Starts opening device; null when no thread can be had.
std::shared_ptr<Opening> startOpening(const std::string& device) {
    auto opening = std::make_shared<Opening>();
    // The thread takes no signal: Ctrl-C and the rest go to the game's
    // thread, which is never stuck in the device.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread([opening, device] {
            const bool opened = opening->stream->open(device);
            const std::lock_guard<std::mutex> lock(opening->mutex);
            opening->opened = opened;
            opening->done = true;
            opening->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        opening.reset();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return opening;
}

}  // namespace

void ToneClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          time_point deadline, const std::function<bool()>& done) {
    cv.wait_for(lock, deadline - now(), done);
}

struct TonePlayer::Impl {
    std::string device;
    SteadyClock steady;
    ToneClock* clock;
    bool hasLast = false;
    time_point lastEnd{};     // when the previous tone ended, by the clock
    time_point lastReturn{};  // when its call returned
    unsigned long lastMs = 0;
    std::unique_ptr<ToneStream> stream;   // the open device, if any
    std::shared_ptr<Opening> opening;     // the device on its way, if any
    bool tried = false;
    time_point failedAt{};

    Impl(std::string dev, ToneClock* c) : device(std::move(dev)), clock(c ? c : &steady) {}

    bool isOpen() const { return stream && stream->isOpen(); }

    // Takes the device if its opening has ended; waits for that until
    // deadline when asked to.
    void collect(time_point deadline, bool wait, time_point now) {
        std::unique_lock<std::mutex> lock(opening->mutex);
        if (wait) clock->waitUntil(opening->cv, lock, deadline, [this] { return opening->done; });
        if (!opening->done) return;
        if (opening->opened)
            stream = std::move(opening->stream);
        else
            failedAt = now;
        lock.unlock();
        opening.reset();
    }

    void play(unsigned long hz, unsigned long ms) {
        const time_point now = clock->now();
        const bool continues = hasLast && now >= lastReturn && now - lastReturn < continueSlack &&
                               lastReturn - lastEnd < catchUpAtMost;
        const time_point start = continues ? lastEnd : now;
        // Beep's duration is 32 bits; longer could overflow the clock.
        ms = std::min(ms, 0xFFFFFFFFul);
        const time_point deadline = start + milliseconds(ms);
        if (opening) {
            // Still opening since an earlier tone: taken if ready, never waited for.
            collect(deadline, false, now);
        } else if (!isOpen() && !continues && (!tried || now - failedAt >= retryAfter)) {
            tried = true;
            opening = startOpening(device);
            if (opening)
                collect(deadline, true, now);
            else
                failedAt = now;
        }
        if (isOpen() && ms > 0) {
            stream->send(hz, ms, start, deadline, continues, *clock);
            if (!stream->isOpen()) failedAt = now;
        }
        clock->sleepUntil(deadline);
        hasLast = true;
        lastEnd = deadline;
        lastReturn = clock->now();
        lastMs = ms;
    }

    void close() {
        if (stream) stream->finish(hasLast ? lastMs : 0, *clock);
        stream.reset();
        // An opening still under way is left to its thread, which closes
        // the device should it ever open.
        opening.reset();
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
