// The tone stream on an ALSA device: one playback stream, 16-bit, the tone
// in every channel, kept open between tones.
#include "host/sound/tone_stream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/sound/tone_synth.h"

namespace host::sound {
namespace {

using time_point = ToneClock::time_point;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

extern "C" {
// ALSA reports through this instead of printing over the game's screen.
static void discardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
}

void silenceAlsaMessages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(discardAlsaMessage); });
}

// How far the sound runs ahead of the device: enough that the next tone of
// a phrase is written before the device runs dry.
constexpr nanoseconds leadTarget = milliseconds(60);
// The longest pause written out as silence to a device that takes samples
// faster than real time (a file writer), so that its recording keeps the
// pauses without growing without bound.
constexpr nanoseconds longestRecordedPause = std::chrono::seconds(10);
// A pause this close to the lead may already have let the device run dry.
constexpr nanoseconds restartMargin = milliseconds(5);
// How far ahead of the clock a device that takes samples faster than real
// time is written: a long tone goes to it a piece at a time.
constexpr nanoseconds aheadOfInstant = std::chrono::seconds(1);
// Frames per write.
constexpr std::size_t chunkFrames = 1024;
// Underruns recovered within one tone before the device counts as failed.
constexpr int recoveriesPerTone = 4;

// One playback stream, 16-bit, the tone in every channel, kept open between
// tones. The samples
// written form a timeline: each tone is preceded by the silence of the
// pause before it, so the device hears the tones spaced as the clock
// spaced the calls.
class Stream {
public:
    ~Stream() { release(); }

    bool isOpen() const { return pcm_ != nullptr; }

    bool open(const std::string& device) {
        silenceAlsaMessages();
        // Non-blocking: a busy device refuses at once instead of holding the
        // game, and a full device never holds a tone past its end.
        if (snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            pcm_ = nullptr;
            return false;
        }
        if (!configure()) {
            release();
            return false;
        }
        written_ = 0;
        anchored_ = false;
        short_ = false;
        probed_ = false;
        instant_ = false;
        return true;
    }

    // Writes the tone starting at start (by the clock), after the silence
    // of the pause before it unless it continues the previous tone. Returns
    // when all of it is with the device, or at deadline, dropping the rest.
    void send(unsigned long hz, unsigned long ms, time_point start, time_point deadline,
              bool continues, ToneClock& clock) {
        std::uint64_t silence = 0;
        time_point anchor = start;
        if (!continues || !anchored_) {
            silence = lead_;
            if (anchored_ && instant_) {
                // A recorder gets the whole pause, so that it keeps the timing.
                silence = framesIn(std::clamp(start - streamEnd(), nanoseconds(0), longestRecordedPause));
            } else if (anchored_) {
                const nanoseconds pause = std::max(start - streamEnd(), nanoseconds(0));
                if (!short_ && pause + restartMargin < leadTime() &&
                    snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
                    // Still sounding the last tone's tail: the pause goes on
                    // after it.
                    silence = framesIn(pause);
                } else {
                    // The tail has played out, or is about to: start the
                    // stream afresh rather than write behind a device that
                    // may have run dry.
                    const time_point tailEnd = streamEnd() + leadTime();
                    if (!short_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && clock.now() < tailEnd)
                        clock.sleepUntil(tailEnd);
                    snd_pcm_drop(pcm_);
                    if (snd_pcm_prepare(pcm_) < 0) return fail();
                    anchor = std::max(start, clock.now());
                }
            }
            anchorTime_ = anchor;
            anchorFrame_ = written_ + silence;
            anchored_ = true;
            short_ = false;
        }
        const std::uint64_t frames = toneFrames(ms, rate_);
        written_ += silence + frames;
        pump(silence, hz, ms, frames, start, deadline, clock);
    }

    // Waits while the device still sounds the last tone, never longer than
    // lastMs after that tone's end, then releases the device.
    void finish(unsigned long lastMs, ToneClock& clock) {
        if (!pcm_) return;
        snd_pcm_sframes_t delay = 0;
        if (!instant_ && anchored_ && snd_pcm_delay(pcm_, &delay) == 0 && delay > 0 &&
            snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
            const time_point end = std::min(clock.now() + framesToTime(static_cast<std::uint64_t>(delay)),
                                            streamEnd() + milliseconds(lastMs));
            if (clock.now() < end) clock.sleepUntil(end);
        }
        release();
    }

private:
    bool configure() {
        snd_pcm_hw_params_t* hw = nullptr;
        if (snd_pcm_hw_params_malloc(&hw) < 0) return false;
        bool ok = snd_pcm_hw_params_any(pcm_, hw) >= 0 &&
                  snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                  snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16) >= 0;
        unsigned channels = 1;
        unsigned rate = 48000;
        unsigned bufferUs = 200000;
        unsigned periodUs = 10000;
        int dir = 0;
        if (ok) {
            // Near values: a device that cannot meet them offers its closest.
            ok = snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels) >= 0;
            snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
            ok = ok && snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, &dir) >= 0;
            snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, &dir);
            snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, &dir);
            ok = ok && snd_pcm_hw_params(pcm_, hw) >= 0;
        }
        snd_pcm_uframes_t buffer = 0;
        snd_pcm_uframes_t period = 0;
        if (ok) {
            ok = snd_pcm_hw_params_get_rate(hw, &rate, &dir) >= 0 &&
                 snd_pcm_hw_params_get_channels(hw, &channels) >= 0 &&
                 snd_pcm_hw_params_get_buffer_size(hw, &buffer) >= 0 &&
                 snd_pcm_hw_params_get_period_size(hw, &period, &dir) >= 0 && rate > 0 &&
                 channels > 0 && buffer > 0;
        }
        snd_pcm_hw_params_free(hw);
        if (!ok) return false;
        rate_ = rate;
        channels_ = channels;

        snd_pcm_sw_params_t* sw = nullptr;
        if (snd_pcm_sw_params_malloc(&sw) < 0) return false;
        // Start on the first frame written: the lead is the only latency.
        ok = snd_pcm_sw_params_current(pcm_, sw) >= 0 &&
             snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1) >= 0 &&
             snd_pcm_sw_params_set_avail_min(pcm_, sw, std::max<snd_pcm_uframes_t>(period, 1)) >= 0 &&
             snd_pcm_sw_params(pcm_, sw) >= 0;
        snd_pcm_sw_params_free(sw);
        if (!ok) return false;

        // The lead must fit in the buffer with room for the device to take
        // whole periods while the rest of a tone is written.
        std::uint64_t lead = framesIn(leadTarget);
        if (buffer > 2 * period) lead = std::min<std::uint64_t>(lead, buffer - 2 * period);
        else lead = std::min<std::uint64_t>(lead, buffer / 2);
        lead_ = std::max<std::uint64_t>(lead, 1);
        chunk_.assign(chunkFrames * channels_, 0);
        mono_.assign(chunkFrames, 0);
        return true;
    }

    // Feeds silence frames of silence, then the tone (which starts at
    // toneStart by the clock), until all is written or the deadline comes.
    void pump(std::uint64_t silence, unsigned long hz, unsigned long ms, std::uint64_t toneTotal,
              time_point toneStart, time_point deadline, ToneClock& clock) {
        std::uint64_t tonePos = 0;
        std::size_t off = 0;
        std::size_t len = 0;
        int recoveries = 0;
        for (;;) {
            if (off == len) {
                if (instant_ && tonePos > 0) {
                    // Nothing plays it out in real time: keep to the clock.
                    const time_point due = std::min(toneStart + framesToTime(tonePos) - aheadOfInstant, deadline);
                    if (clock.now() < due) clock.sleepUntil(due);
                }
                off = 0;
                len = 0;
                if (silence > 0) {
                    len = static_cast<std::size_t>(std::min<std::uint64_t>(silence, chunkFrames));
                    std::fill_n(chunk_.begin(), len * channels_, std::int16_t{0});
                    silence -= len;
                } else if (tonePos < toneTotal) {
                    len = static_cast<std::size_t>(std::min<std::uint64_t>(toneTotal - tonePos, chunkFrames));
                    toneSampleRange(hz, ms, rate_, static_cast<std::size_t>(tonePos),
                                    std::span(mono_).first(len));
                    for (std::size_t f = 0; f < len; ++f)
                        std::fill_n(chunk_.begin() + static_cast<std::ptrdiff_t>(f * channels_), channels_,
                                    mono_[f]);
                    tonePos += len;
                } else {
                    return;
                }
            }
            const snd_pcm_sframes_t n =
                snd_pcm_writei(pcm_, chunk_.data() + off * channels_, static_cast<snd_pcm_uframes_t>(len - off));
            if (n > 0) {
                probe(static_cast<std::uint64_t>(n));
                off += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0 || n == -EAGAIN) {
                // The device is full: wait for room, never past the deadline.
                const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock.now());
                if (left < milliseconds(1)) {
                    short_ = true;  // the rest is dropped
                    return;
                }
                const int r = snd_pcm_wait(pcm_, static_cast<int>(std::min<milliseconds::rep>(left.count(), 20)));
                if (r < 0 && r != -EINTR) {
                    if (++recoveries > recoveriesPerTone || !recover(r)) return fail();
                    short_ = true;
                }
                continue;
            }
            // A signal (a resize, say) is no fault of the device.
            if (n == -EINTR) continue;
            if (++recoveries > recoveriesPerTone || !recover(static_cast<int>(n))) return fail();
            short_ = true;  // restarted without its lead
        }
    }

    // Right after the first write: a device that already holds none of it
    // takes samples faster than real time.
    void probe(std::uint64_t justWritten) {
        if (probed_ || justWritten < rate_ / 200) return;
        probed_ = true;
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) == 0)
            instant_ = delay < static_cast<snd_pcm_sframes_t>(justWritten / 2);
    }

    // Brings the stream back after an underrun or a suspend, quietly and
    // without waiting for a resume that may never come.
    bool recover(int err) {
        if (err == -ESTRPIPE && snd_pcm_resume(pcm_) == 0) return true;
        if (err == -EPIPE || err == -ESTRPIPE) return snd_pcm_prepare(pcm_) == 0;
        return false;
    }

    void fail() { release(); }

    void release() {
        if (!pcm_) return;
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

    std::uint64_t framesIn(nanoseconds d) const {
        return static_cast<std::uint64_t>((d.count() * static_cast<std::int64_t>(rate_) + 500000000) /
                                          1000000000);
    }
    nanoseconds framesToTime(std::uint64_t frames) const {
        return nanoseconds(static_cast<std::int64_t>(frames * 1000000000 / rate_));
    }
    nanoseconds leadTime() const { return framesToTime(lead_); }
    // Where the audio written so far ends, by the clock.
    time_point streamEnd() const { return anchorTime_ + framesToTime(written_ - anchorFrame_); }

    snd_pcm_t* pcm_ = nullptr;
    unsigned rate_ = 48000;
    unsigned channels_ = 1;
    std::uint64_t lead_ = 0;
    bool probed_ = false;
    bool instant_ = false;
    // Frames written since opening, and one frame's place on the clock.
    std::uint64_t written_ = 0;
    bool anchored_ = false;
    // Less than the lead may be queued: the stream ran dry or lost frames.
    bool short_ = false;
    time_point anchorTime_{};
    std::uint64_t anchorFrame_ = 0;
    std::vector<std::int16_t> chunk_;
    std::vector<std::int16_t> mono_;
};

}  // namespace

struct ToneStream::Impl : Stream {};

ToneStream::ToneStream() : impl_(std::make_unique<Impl>()) {}
ToneStream::~ToneStream() = default;
bool ToneStream::isOpen() const { return impl_->isOpen(); }
bool ToneStream::open(const std::string& device) { return impl_->open(device); }
void ToneStream::send(unsigned long hz, unsigned long ms, time_point start, time_point deadline,
                      bool continues, ToneClock& clock) {
    impl_->send(hz, ms, start, deadline, continues, clock);
}
void ToneStream::finish(unsigned long lastMs, ToneClock& clock) { impl_->finish(lastMs, clock); }

}  // namespace host::sound
