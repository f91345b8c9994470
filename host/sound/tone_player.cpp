#include "host/sound/tone_player.h"

#include <signal.h>
#include <time.h>

#include <system_error>
#include <thread>
#include <utility>

#include "host/sound/tone_beat.h"
#include "host/sound/tone_stream.h"

namespace host::sound {
namespace {

using time_point = ToneClock::time_point;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

class SteadyClock final : public ToneClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    // To a time of the steady clock (CLOCK_MONOTONIC), however many signal
    // handlers run meanwhile: a relative sleep started again with what was
    // left after each one (std::this_thread's) loses each handler's time,
    // and a storm of SIGWINCH or SIGCONT stretched a jingle by half.
    //
    // The sleeper wakes a little late (a tenth of a millisecond, more on a
    // busy system), and no spin is needed to make up for it: the call then
    // returns that much late, the next tone of the phrase is asked for
    // within the beat's slack of that return and so continues the last one,
    // starting where it ended by the clock, not where the late return left
    // off. Each tone's end stays on the beat; only a phrase's last tone
    // returns late, by one wake-up (host/sound/tone_beat.h). A wake-up too
    // late to catch up on has let the sound stop, spin or not.
    void sleepUntil(time_point t) override {
        const auto ns = std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()).count();
        const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
};

// The steady clock, never destroyed: a device call left running on the
// device thread may still read it after its player is gone.
ToneClock& steadyClock() {
    static ToneClock* const clock = new SteadyClock;
    return *clock;
}

// After the device failed, or could not be opened, the player stays silent
// and tries again at the first tone that starts this long after.
constexpr nanoseconds retryAfter = std::chrono::seconds(10);


// The device's own thread. A device can block in any call whatever the
// flags it was opened with (ALSA's file plugin opens and writes its file
// with plain blocking calls: a FIFO nobody reads holds the open, a reader
// that stops holds the writes), so the game's thread never calls it. Every
// call (open, send, finish) runs here, one at a time; the player waits for
// it at most until the tone's own end. A call still under way then is left
// to finish when it may: the tones meanwhile are silent, and a thread
// stuck for good is left behind at exit. The thread takes no signal sent
// to the process, so Ctrl-C and the rest always reach the game's thread.
struct DeviceThread {
    std::mutex mutex;
    std::condition_variable cv;
    std::function<void(ToneStream&)> job;  // the call to run, if any
    bool busy = false;                      // a call is under way
    bool stop = false;
    bool stopped = false;
    // Touched by this thread alone, and released by it too: even closing a
    // device may block.
    std::unique_ptr<ToneStream> stream = std::make_unique<ToneStream>();
    bool open = false;  // as the last call left the stream

    static void loop(const std::shared_ptr<DeviceThread>& self) {
        std::unique_lock<std::mutex> lock(self->mutex);
        for (;;) {
            self->cv.wait(lock, [&] { return self->stop || self->job; });
            if (!self->job) break;
            auto job = std::move(self->job);
            self->job = nullptr;
            lock.unlock();
            job(*self->stream);
            const bool open = self->stream->isOpen();
            lock.lock();
            self->open = open;
            self->busy = false;
            self->cv.notify_all();
        }
        lock.unlock();
        self->stream.reset();
    }
};

// Starts the device's thread; null when no thread can be had.
std::shared_ptr<DeviceThread> startDeviceThread() {
    auto device = std::make_shared<DeviceThread>();
    // Every signal is the game thread's, but those a fault of this thread
    // raises on itself: a crash in the device still reaches the handler
    // that gives the terminal back.
    sigset_t all, old;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread([device] {
            DeviceThread::loop(device);
            const std::lock_guard<std::mutex> lock(device->mutex);
            device->stopped = true;
            device->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        device.reset();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return device;
}

}  // namespace

// Closing waits for the last tone to finish and a little more for the
// device to let go; a device slower than that finishes closing on its own
// thread, which the player's end waits for a while longer (a recorder
// writes its file's header then).
constexpr nanoseconds closeSlack = milliseconds(20);
constexpr nanoseconds closingAtMost = milliseconds(100);

struct TonePlayer::Impl {
    std::string device;
    ToneClock* clock;
    ToneBeat beat;
    unsigned long lastMs = 0;  // the last tone's duration, for close(); 0 when none since
    std::shared_ptr<DeviceThread> thread;  // started with the first open
    bool open = false;                     // the device is open, as last seen
    bool tried = false;
    time_point failedAt{};

    Impl(std::string dev, ToneClock* c) : device(std::move(dev)), clock(c ? c : &steadyClock()) {}

    ~Impl() {
        if (!thread) return;
        std::unique_lock<std::mutex> lock(thread->mutex);
        thread->stop = true;
        thread->cv.notify_all();
        // It releases the device as it stops; a thread stuck in the device
        // is left behind.
        thread->cv.wait_for(lock, closingAtMost, [this] { return thread->stopped; });
    }

    // Waits until the device thread has no call under way, or the clock
    // reaches deadline; true when it is free.
    bool ready(time_point deadline) {
        if (!thread) return true;
        std::unique_lock<std::mutex> lock(thread->mutex);
        if (thread->busy) clock->waitUntil(thread->cv, lock, deadline, [this] { return !thread->busy; });
        if (thread->busy) return false;
        open = thread->open;
        return true;
    }

    // Runs job on the device thread (which is free); waits for it until
    // deadline. True when it has ended by then.
    bool run(std::function<void(ToneStream&)> job, time_point deadline) {
        if (!thread) thread = startDeviceThread();
        if (!thread) return false;
        {
            const std::lock_guard<std::mutex> lock(thread->mutex);
            thread->job = std::move(job);
            thread->busy = true;
            thread->cv.notify_all();
        }
        return ready(deadline);
    }

    void play(unsigned long hz, unsigned long ms) {
        const time_point now = clock->now();
        const BeatTone tone = beat.place(now.time_since_epoch(), ms);
        const bool continues = tone.continues;
        const time_point start{tone.start};
        const time_point deadline{tone.end};
        ms = tone.ms;
        // Every wait for the device ends with the tone: a device that holds
        // its calls makes the tone silent, never longer.
        if (ready(deadline)) {
            if (!open && !continues && (!tried || now - failedAt >= retryAfter)) {
                tried = true;
                const std::string name = device;
                if (run([name](ToneStream& s) { s.open(name); }, deadline) && !open) failedAt = now;
            }
            if (open && ms > 0) {
                ToneClock* c = clock;
                if (run([=](ToneStream& s) { s.send(hz, ms, start, deadline, continues, *c); }, deadline) &&
                    !open)
                    failedAt = now;
            }
        }
        clock->sleepUntil(deadline);
        beat.returned(tone, clock->now().time_since_epoch());
        lastMs = ms;
    }

    void close() {
        const unsigned long last = lastMs;
        const time_point deadline = clock->now() + milliseconds(last) + closeSlack;
        if (ready(deadline) && open) {
            ToneClock* c = clock;
            run([=](ToneStream& s) { s.finish(last, *c); }, deadline);
        }
        open = false;
        tried = false;
        beat.forget();
        lastMs = 0;
    }
};

TonePlayer::TonePlayer() : TonePlayer("default") {}

TonePlayer::TonePlayer(std::string device, ToneClock* clock)
    : impl_(std::make_unique<Impl>(std::move(device), clock)) {}

TonePlayer::~TonePlayer() { close(); }

void TonePlayer::play(unsigned long hz, unsigned long ms) { impl_->play(hz, ms); }

void TonePlayer::close() { impl_->close(); }

}  // namespace host::sound
