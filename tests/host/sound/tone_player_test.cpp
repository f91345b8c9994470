// The tone player on a clock of the test's own: its timing, with and
// without a device, and what it hands a device that records to a file.
#include "host/sound/tone_player.h"
#include "host/sound/tone_synth.h"
#include "tests/host/sound/recording.h"
#include "tests/host/sound/test_jingle.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace host::sound {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Time moves only when the player sleeps or the test says so. A sleeper
// may be woken late by a set time, as a busy system does.
class FakeClock final : public ToneClock {
public:
    explicit FakeClock(nanoseconds wakesLate = nanoseconds(0)) : late_(wakesLate) {}
    time_point now() override { return t_; }
    void sleepUntil(time_point t) override { t_ = std::max(t_, t + late_); }
    // The device's calls take none of this clock's time: the player waits
    // for them in real time, as long as a device that answers at all could
    // take on a loaded machine. One that did not answer in that time is
    // stuck, and not waited for again.
    void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, time_point,
                   const std::function<bool()>& done) override {
        if (!stuck_) stuck_ = !cv.wait_for(lock, std::chrono::seconds(5), done);
    }
    void advance(nanoseconds d) { t_ += d; }
    nanoseconds since(time_point from) const { return t_ - from; }

private:
    nanoseconds late_;
    time_point t_{std::chrono::hours(1)};
    bool stuck_ = false;
};

// Whatever is written to standard error (the file descriptor, where ALSA
// would print) while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    std::string text() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::rewind(file_);
        std::string out;
        for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(char(c));
        std::fclose(file_);
        return out;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// A folder of this process's own, removed at exit.
std::filesystem::path scratch(const std::string& name) {
    static const support::ScratchDir dir("sound");
    return std::filesystem::path(dir.path()) / name;
}

// The file device of the system's ALSA configuration: records to a file,
// takes samples as fast as they come.
std::string recorder(const std::filesystem::path& file) { return "file:'" + file.string() + "',wav"; }

// A FIFO in the scratch folder that no one will ever open for reading.
std::filesystem::path fifoNobodyReads() {
    const auto path = scratch("nobody-reads.fifo");
    mkfifo(path.c_str(), 0600);
    return path;
}

// A FIFO this process holds open for reading, and never reads.
std::filesystem::path fifoNeverEmptied() {
    const auto path = scratch("never-emptied.fifo");
    mkfifo(path.c_str(), 0600);
    static const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    (void)reader;
    return path;
}

// Plays the jingle times times, the pauses moving the fake clock; returns
// the length of each tone call.
std::vector<nanoseconds> jingle(TonePlayer& player, FakeClock& clock, int times = 1) {
    std::vector<nanoseconds> calls;
    for (int i = 0; i < times; ++i)
        playJingle(
            [&](unsigned long hz, unsigned long ms) {
                const auto from = clock.now();
                player.play(hz, ms);
                calls.push_back(clock.since(from));
            },
            [&](unsigned long ms) { clock.advance(std::chrono::milliseconds(ms)); });
    return calls;
}

struct Device {
    const char* what;
    std::string name;
};

TEST(TonePlayer, EveryToneLastsItsDurationWithOrWithoutADevice) {
    const Device devices[] = {
        {"no such device", "gobbla_no_such_pcm"},
        {"recorder", recorder(scratch("timing.wav"))},
        {"device failing on every write", "file:'/dev/full',raw"},
        // Its open blocks until a reader comes, and none ever does.
        {"device whose file nobody reads", "file:'" + fifoNobodyReads().string() + "',raw"},
        // Its writes block once the FIFO is full.
        {"device whose reader stops reading", "file:'" + fifoNeverEmptied().string() + "',raw"},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.what);
        FakeClock clock;
        StderrCapture err;
        const auto start = clock.now();
        {
            TonePlayer player(d.name, &clock);
            for (const auto call : jingle(player, clock)) EXPECT_EQ(call, std::chrono::milliseconds(rules::kJingleToneMs));
            EXPECT_EQ(clock.since(start), std::chrono::milliseconds(rules::kJingleMs));
        }
        // ALSA's complaints about the device never reach the screen.
        EXPECT_EQ(err.text(), "");
    }
}

TEST(TonePlayer, LateWakeUpsDoNotAddUpOverAPhrase) {
    // Each sleep of the player ends late by this much; a phrase still ends
    // on its beat, late only by the last tone's wake-up (when a tone
    // continues the last is the beat's, tests/host/sound/tone_beat_test.cpp).
    struct Case {
        nanoseconds late;
        nanoseconds phrase;  // four tones of 125 ms
    };
    const Case cases[] = {{300us, 500ms + 300us}, {5ms, 505ms}, {19ms, 519ms},
                          // So late that the sound has had a gap: start afresh.
                          {30ms, 4 * 155ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "late by " << c.late.count() << " ns");
        FakeClock clock(c.late);
        TonePlayer player("gobbla_no_such_pcm", &clock);
        const auto from = clock.now();
        for (unsigned long hz : {523ul, 659ul, 784ul, 1046ul}) player.play(hz, 125);
        EXPECT_EQ(clock.since(from), c.phrase);
    }
}

#if GOBBLA_HAVE_ALSA

TEST(TonePlayer, RecorderGetsTheTonesGaplessAndThePausesAsSilence) {
    const auto file = scratch("jingle.wav");
    FakeClock clock;
    {
        TonePlayer player(recorder(file), &clock);
        jingle(player, clock, 2);  // two level setups in a row
        const auto before = clock.now();
        player.close();
        // The recorder holds nothing back: closing waits for nothing.
        EXPECT_EQ(clock.since(before), 0ns);
    }
    const auto rec = readWav(file.string());
    ASSERT_GT(rec.rate, 0u) << "no recording";
    const auto frames = [&](unsigned long ms) { return std::size_t(ms) * rec.rate / 1000; };

    // Expected layout after the lead-in silence: each phrase's tones back
    // to back, exactly the tone's samples, then exactly the pause.
    std::size_t at = 0;
    while (at < rec.samples.size() && rec.samples[at] == 0) ++at;
    ASSERT_LT(at, frames(rules::kJingleToneMs)) << "the first tone comes late";
    // The fade in starts with samples that round to 0: step back to the
    // first tone's first sample.
    const auto first = toneSamples(tune[0], rules::kJingleToneMs, rec.rate);
    while (at > 0 && !std::equal(first.begin(), first.end(), rec.samples.begin() + long(at))) --at;
    for (int round = 0; round < 2; ++round) {
        std::size_t next = 0;
        for (std::size_t p = 0; p < rules::kJinglePhraseTones.size(); ++p) {
            for (std::size_t k = 0; k < rules::kJinglePhraseTones[p]; ++k, ++next) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", tone " << next);
                const auto want = toneSamples(tune[next], rules::kJingleToneMs, rec.rate);
                ASSERT_LE(at + want.size(), rec.samples.size());
                ASSERT_TRUE(std::equal(want.begin(), want.end(), rec.samples.begin() + long(at)))
                    << "tone differs at frame " << at;
                at += want.size();
            }
            const bool last = round == 1 && p + 1 == rules::kJinglePhraseTones.size();
            if (last) break;  // nothing is written after the last tone
            const std::size_t pause = frames(rules::kJinglePhrasePauseMs[p]);
            ASSERT_LE(at + pause, rec.samples.size());
            EXPECT_TRUE(std::all_of(rec.samples.begin() + long(at), rec.samples.begin() + long(at + pause),
                                    [](auto v) { return v == 0; }))
                << "pause " << p << " is not silent";
            at += pause;
        }
    }
    EXPECT_EQ(at, rec.samples.size()) << "the recording goes on after the last tone";
}

TEST(TonePlayer, ALateCallLeavesItsLatenessAsSilence) {
    struct Case {
        nanoseconds late;
        std::size_t silentFrames;  // at 48 kHz
    };
    const Case cases[] = {{500us, 0}, {5ms, 240}, {20ms, 960}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "late by " << c.late.count() << " ns");
        const auto file = scratch("late.wav");
        FakeClock clock;
        {
            TonePlayer player(recorder(file), &clock);
            player.play(1046, 125);
            clock.advance(c.late);
            player.play(523, 125);
        }
        const auto rec = readWav(file.string());
        ASSERT_EQ(rec.rate, 48000u);
        const auto a = toneSamples(1046, 125, rec.rate);
        const auto b = toneSamples(523, 125, rec.rate);
        // The recording ends with: A, the silence, B.
        ASSERT_GE(rec.samples.size(), a.size() + c.silentFrames + b.size());
        const auto end = rec.samples.end();
        EXPECT_TRUE(std::equal(b.begin(), b.end(), end - long(b.size())));
        const auto silence = end - long(b.size() + c.silentFrames);
        EXPECT_TRUE(std::all_of(silence, end - long(b.size()), [](auto v) { return v == 0; }));
        EXPECT_TRUE(std::equal(a.begin(), a.end(), silence - long(a.size())));
    }
}

TEST(TonePlayer, ALongToneIsRecordedWholeAndInTime) {
    const auto file = scratch("long.wav");
    FakeClock clock;
    const auto from = clock.now();
    {
        TonePlayer player(recorder(file), &clock);
        player.play(659, 20000);
        EXPECT_EQ(clock.since(from), 20s);
    }
    const auto rec = readWav(file.string());
    ASSERT_GT(rec.rate, 0u);
    const auto want = toneSamples(659, 20000, rec.rate);
    ASSERT_GE(rec.samples.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), rec.samples.end() - long(want.size())));
}

TEST(TonePlayer, PlayingAfterCloseOpensTheDeviceAgain) {
    const auto file = scratch("reopen.wav");
    FakeClock clock;
    TonePlayer player(recorder(file), &clock);
    player.play(880, 125);
    player.close();
    clock.advance(1s);
    player.play(659, 125);
    player.close();
    // Opening again starts a new recording, which holds the second tone.
    const auto rec = readWav(file.string());
    ASSERT_GT(rec.rate, 0u);
    const auto want = toneSamples(659, 125, rec.rate);
    ASSERT_GE(rec.samples.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), rec.samples.end() - long(want.size())));
    EXPECT_LT(rec.samples.size(), 2 * want.size());
}

#endif  // GOBBLA_HAVE_ALSA

}  // namespace
}  // namespace host::sound
