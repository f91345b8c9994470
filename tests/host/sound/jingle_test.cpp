// The jingle through the same player the game uses, on the default device
// as an ALSA configuration names it (ALSA_CONFIG_PATH), in a process of its
// own: recorded to a file and measured with sox; heard from a test device
// that plays in real time, busy or unplugged; or with no device at all.
#include "tests/host/sound/recording.h"
#include "tests/host/sound/test_jingle.h"
#include "tests/support/process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace host::sound {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) { return support::readFile(p.string()); }

// A folder of this process's own, removed at exit.
fs::path scratchDir() {
    static const support::ScratchDir dir("jingle");
    return dir.path();
}

// Runs argv with extra environment entries; ALSA_CONFIG_PATH only as env
// gives it, never this process's own.
support::ProgramRun run(const std::vector<std::string>& argv, std::vector<std::string> env) {
    env.insert(env.begin(), "ALSA_CONFIG_PATH");
    support::ProgramIo io;
    io.env = env;
    return support::runProgram(argv, io);
}

// ALSA's whole configuration, for ALSA_CONFIG_PATH: only a default device.
fs::path alsaConfig(const std::string& name, const std::string& body) {
    const auto path = scratchDir() / name;
    std::ofstream(path) << body;
    return path;
}

struct Call {
    double called = 0, returned = 0;  // ms since the jingle's start
};

struct Timings {
    std::vector<Call> tones;
    std::vector<double> jingleMs;
    double oversleptMs = 0;  // by the pauses' sleeps, not the player
    double closeMs = -1;
};

Timings timings(const std::string& out) {
    Timings t;
    std::istringstream in(out);
    for (std::string word; in >> word;) {
        long long a = 0, b = 0;
        if (word == "tone") {
            unsigned long hz = 0;
            in >> hz >> a >> b;
            t.tones.push_back({double(a) / 1000.0, double(b) / 1000.0});
        } else if (word == "pause") {
            in >> b >> a;
            t.oversleptMs += double(a) / 1000.0;
        } else if (word == "jingle") {
            in >> a;
            t.jingleMs.push_back(double(a) / 1000.0);
        } else if (word == "close") {
            in >> a;
            t.closeMs = double(a) / 1000.0;
        }
    }
    return t;
}

// Timing on a loaded machine can only be late, never early: the bounds
// allow for oversleeping; the figures are printed for the record.
constexpr double slowMachineMs = 250.0;
// What a device that plays in real time lets us hear depends on when its own
// thread and the player's were scheduled: on a loaded machine a pause can be
// heard a little short after a tone that went out late. The player catches
// up at most this much, so the heard timing stays within it.
constexpr double heardJitterMs = 20.0;

// Every tone of a phrase returns on the phrase's beat: the k-th (from 1)
// k * 125 ms after the phrase's first call, never before.
void expectJingleTiming(const Timings& t, std::size_t jingles) {
    ASSERT_EQ(t.jingleMs.size(), jingles);
    ASSERT_EQ(t.tones.size(), rules::kJingleTones * jingles);
    double worst = 0, sum = 0;
    std::size_t next = 0;
    for (std::size_t j = 0; j < jingles; ++j) {
        for (std::size_t tones : rules::kJinglePhraseTones) {
            const double phraseStart = t.tones[next].called;
            for (std::size_t k = 1; k <= tones; ++k, ++next) {
                const double error = t.tones[next].returned - phraseStart - double(k * rules::kJingleToneMs);
                EXPECT_GE(error, -1.0) << "tone " << next << " returned early";
                EXPECT_LE(error, slowMachineMs) << "tone " << next;
                worst = std::max(worst, std::abs(error));
                sum += std::abs(error);
            }
        }
    }
    for (double ms : t.jingleMs) {
        EXPECT_GE(ms, double(rules::kJingleMs) - 1.0);
        EXPECT_LE(ms, double(rules::kJingleMs) + slowMachineMs);
        std::printf("jingle took %.3f ms (%lu expected)\n", ms, static_cast<unsigned long>(rules::kJingleMs));
    }
    std::printf("tone return off its beat: largest %.3f ms, mean %.3f ms; pauses overslept %.3f ms in all; "
                "close took %.3f ms\n",
                worst, sum / double(t.tones.size()), t.oversleptMs, t.closeMs);
}

#if GOBBLA_HAVE_ALSA

fs::path recorderConfig(const fs::path& wav) {
    return alsaConfig("record.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" +
                                         wav.string() + "\"\n  format \"wav\"\n}\n");
}

// A tone measured between the dips at its ends: a call that comes late,
// as on a loaded machine, leaves its lateness as silence before it.
void expectToneLength(double ms, std::size_t k) {
    EXPECT_GE(ms, double(rules::kJingleToneMs) - 2.0) << "tone " << k;
    EXPECT_LE(ms, double(rules::kJingleToneMs) + 20.0) << "tone " << k;
}

// How a hearing is measured: a tone's frequency over frames [from, to) of
// the recording, and how much shorter than timed a pause (or a jingle, from
// start to start) may be heard.
struct Hearing {
    std::function<double(std::size_t from, std::size_t to)> hz;
    double earlyMs;
    bool lastTone;  // one tone more after the jingles, heard whole
};

struct Walked {
    bool whole = false;   // every step of the walk was taken
    double periodMs = 0;  // from the first jingle's start to the second's
    double endS = 0;      // where the last sound ends
};

// Two jingles in a row, walked phrase by phrase: the phrases between
// silences of 10 ms or more, the tones of each (meeting at the dips their
// fades make) with their lengths and pitches, the pause after each phrase
// up to the next sound, and one jingle from start to start.
void walkTwoJingles(const Recording& rec, const Hearing& h, Walked& walked) {
    const double perMs = rec.rate / 1000.0;
    auto phrases = soundRuns(rec.samples, std::size_t(10 * perMs));
    ASSERT_EQ(phrases.size(), 2 * rules::kJinglePhraseTones.size() + (h.lastTone ? 1 : 0));
    std::optional<Run> last;
    if (h.lastTone) {
        // The last tone is heard whole.
        last = phrases.back();
        phrases.pop_back();
        EXPECT_NEAR(double(last->end - last->begin) / perMs, double(rules::kJingleToneMs), 2.0);
        EXPECT_TRUE(joins(rec.samples, *last, std::size_t(perMs)).empty());
    }
    std::size_t tone = 0;
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "phrase " << p);
        const std::size_t inJingle = p % rules::kJinglePhraseTones.size();
        const auto bounds = toneBounds(rec.samples, phrases[p], std::size_t(perMs));
        ASSERT_EQ(bounds.size() - 1, rules::kJinglePhraseTones[inJingle]);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k, ++tone) {
            expectToneLength(double(bounds[k + 1] - bounds[k]) / perMs, k);
            const double hz = h.hz(bounds[k], bounds[k + 1]);
            const double want = double(tune[tone % rules::kJingleTones]);
            EXPECT_GE(hz, rules::kJingleLowestHz * 0.98) << "tone " << k;
            EXPECT_LE(hz, rules::kJingleHighestHz * 1.02) << "tone " << k;
            EXPECT_NEAR(hz, want, want * 0.02) << "tone " << k;
        }
        const Run* next = p + 1 < phrases.size() ? &phrases[p + 1] : last ? &*last : nullptr;
        if (next) {
            const double pauseMs = double(next->begin - phrases[p].end) / perMs;
            EXPECT_GE(pauseMs, double(rules::kJinglePhrasePauseMs[inJingle]) - h.earlyMs);
            EXPECT_LE(pauseMs, double(rules::kJinglePhrasePauseMs[inJingle]) + slowMachineMs);
        }
    }
    walked.periodMs = double(phrases[rules::kJinglePhraseTones.size()].begin - phrases[0].begin) / perMs;
    EXPECT_GE(walked.periodMs, double(rules::kJingleMs) - h.earlyMs);
    EXPECT_LE(walked.periodMs, double(rules::kJingleMs) + slowMachineMs);
    walked.endS = double((last ? *last : phrases.back()).end) / rec.rate;
    walked.whole = true;
}

// Sound made on a machine busy with other work comes out of step when the
// player is kept off the processor longer than its margins: such a hearing
// says nothing of the player. So one whose checks fail is made again, three
// times in all, and only the last one's failures count; a fault of the
// player's own fails every time.
void hearUpToThreeTimes(const std::function<void()>& hear) {
    for (int attempt = 1; attempt < 3; ++attempt) {
        testing::TestPartResultArray failures;
        {
            testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            hear();
        }
        if (failures.size() == 0) return;
        std::printf("hearing %d: %d checks failed, the first: %s\nonce more (a loaded machine?)\n", attempt,
                    failures.size(), failures.GetTestPartResult(0).message());
    }
    hear();
}

bool haveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

// The number after "label:" in sox's stat report, or -1.
double soxFigure(const std::string& report, const std::string& label) {
    const auto at = report.find(label);
    if (at == std::string::npos) return -1.0;
    return std::strtod(report.c_str() + at + label.size(), nullptr);
}

// sox's "Rough frequency" of a stretch of the recording.
double soxFrequency(const fs::path& wav, double startS, double lengthS) {
    const auto o = run({"sox", wav.string(), "-n", "trim", std::to_string(startS), std::to_string(lengthS), "stat"}, {});
    return soxFigure(o.err, "Rough   frequency:");
}

double soxLength(const fs::path& wav) {
    return soxFigure(run({"sox", wav.string(), "-n", "stat"}, {}).err, "Length (seconds):");
}

TEST(Jingle, RecordedFromTheDefaultDeviceItHasItsTonesPhrasesAndLength) {
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    hearUpToThreeTimes([] {
        const auto wav = scratchDir() / "jingle.wav";
        fs::remove(wav);
        // Twice, as two level setups in a row: the second shows where the
        // first one's closing pause ends.
        const auto o = run({TONE_JINGLE_PATH, "2"}, {"ALSA_CONFIG_PATH=" + recorderConfig(wav).string()});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        expectJingleTiming(timings(o.out), 2);

        const auto rec = readWav(wav.string());
        ASSERT_GT(rec.rate, 0u) << "nothing recorded";
        // Pitches measured by sox; a file holds each frame as it was
        // written, so nothing is heard early (but for a millisecond).
        const Hearing bySox = {
            .hz = [&](std::size_t from, std::size_t to) {
                return soxFrequency(wav, double(from) / rec.rate, double(to - from) / rec.rate);
            },
            .earlyMs = 1.0,
            .lastTone = false};
        Walked walked;
        walkTwoJingles(rec, bySox, walked);
        if (!walked.whole) return;
        std::printf("recorded jingle: %.3f ms from start to start; recording %.3f s by sox\n", walked.periodMs,
                    soxLength(wav));
        // The recording ends with the last tone.
        EXPECT_NEAR(soxLength(wav), walked.endS, 0.002);
    });
}

#ifdef PACED_PCM_PATH

struct Card {
    const char* what;
    unsigned period, periods;  // frames at 48 kHz
    unsigned channels = 1;
};

fs::path pacedConfig(const std::string& name, const fs::path& heard, const std::string& settings) {
    return alsaConfig(name, "pcm_type.gobbla_paced { lib \"" PACED_PCM_PATH "\" }\n"
                            "pcm.!default { type gobbla_paced file \"" + heard.string() + "\" " + settings + " }\n");
}

// What a listener hears from a device that plays in real time: the tones
// in their phrases without a gap, the pauses as long as the caller made
// them, the last tone whole; the underruns in the pauses never reach the
// player.
TEST(Jingle, OnADevicePlayingInRealTimeItSoundsAsTimed) {
    const Card cards[] = {
        {"85 ms in four periods, as dmix", 1024, 4},
        {"200 ms in periods of 10 ms", 480, 20},
        {"stereo", 1024, 4, 2},
    };
    int n = 0;
    for (const auto& c : cards) {
        SCOPED_TRACE(c.what);
        const auto heard = scratchDir() / ("heard" + std::to_string(n) + ".wav");
        const auto config = pacedConfig("paced" + std::to_string(n++) + ".conf", heard,
                                        "period " + std::to_string(c.period) + " periods " +
                                            std::to_string(c.periods) + " channels " + std::to_string(c.channels));
        hearUpToThreeTimes([&] {
            // Two jingles, then one more tone and at once close, as at exit.
            const auto o = run({TONE_JINGLE_PATH, "2", "last"}, {"ALSA_CONFIG_PATH=" + config.string()});
            ASSERT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
            std::printf("%s:\n", c.what);
            const auto t = timings(o.out);
            expectJingleTiming(t, 2);
            // Closing lets the last tone finish, and waits for nothing more.
            EXPECT_LE(t.closeMs, double(rules::kJingleToneMs) + 50.0);

            const auto rec = readWav(heard.string());
            ASSERT_EQ(rec.rate, 48000u) << "nothing heard";
            // Pitches counted by zero crossings. An underrun within a
            // phrase would leave a silence there.
            const Hearing byCrossings = {
                .hz = [&](std::size_t from, std::size_t to) {
                    return double(upwardCrossings(rec.samples, from, to)) /
                           (double(to - from) / rec.rate);
                },
                .earlyMs = heardJitterMs,
                .lastTone = true};
            Walked walked;
            walkTwoJingles(rec, byCrossings, walked);
            if (!walked.whole) return;

            // The device ran dry only where the caller paused.
            const std::string log = slurp(heard.string() + ".log");
            std::size_t xruns = 0;
            for (auto at = log.find(" xrun"); at != std::string::npos; at = log.find(" xrun", at + 1)) ++xruns;
            EXPECT_LE(xruns, 2 * rules::kJinglePhraseTones.size());
            // Every channel sounds the tone.
            EXPECT_EQ(log.find("mismatch"), std::string::npos);
            std::printf("heard: %.3f ms from start to start; %zu underruns\n", walked.periodMs, xruns);
        });
    }
}

struct Trouble {
    const char* what;
    std::string settings;
    int jingles;
    double soundEndsBeforeS;  // 0: nothing is heard at all
    std::size_t openings;
};

TEST(Jingle, OnADeviceBusyOrGoneMidGameItKeepsItsLengthAndPrintsNothing) {
    const Trouble cases[] = {
        {"busy", "period 1024 periods 4 busy 1", 1, 0.0, 0},
        // Two tones' worth of frames: gone within the first phrase, which
        // ends 4 * 125 ms after the start.
        {"unplugged in the first phrase", "period 1024 periods 4 fail_after 12000", 1, 0.6, 1},
        // Ten seconds on, the player tries the device again: the third
        // jingle opens it anew (and it goes away again). The recording is
        // the second opening's, from the third jingle on.
        {"unplugged, back for the third jingle", "period 1024 periods 4 fail_after 12000", 3, 0.6, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto heard = scratchDir() / ("trouble" + std::to_string(n) + ".wav");
        const auto config = pacedConfig("trouble" + std::to_string(n++) + ".conf", heard, c.settings);
        const auto o = run({TONE_JINGLE_PATH, std::to_string(c.jingles)}, {"ALSA_CONFIG_PATH=" + config.string()});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        std::printf("%s:\n", c.what);
        expectJingleTiming(timings(o.out), std::size_t(c.jingles));

        const std::string log = slurp(heard.string() + ".log");
        std::size_t openings = 0;
        for (auto at = log.find("opened"); at != std::string::npos; at = log.find("opened", at + 1)) ++openings;
        EXPECT_EQ(openings, c.openings);
        const auto rec = readWav(heard.string());
        if (c.soundEndsBeforeS == 0.0) {
            EXPECT_EQ(rec.rate, 0u) << "a busy device played";
            continue;
        }
        // Sound up to the failure, silence after.
        ASSERT_EQ(rec.rate, 48000u);
        const auto runs = soundRuns(rec.samples, 480);
        ASSERT_FALSE(runs.empty());
        EXPECT_LT(double(runs.back().end) / rec.rate, c.soundEndsBeforeS);
    }
}

#endif  // PACED_PCM_PATH

#endif  // GOBBLA_HAVE_ALSA

// A FIFO in the scratch folder that no one will ever open for reading.
fs::path fifoNobodyReads() {
    const auto path = scratchDir() / "nobody-reads.fifo";
    mkfifo(path.c_str(), 0600);
    return path;
}

// A FIFO this process holds open for reading, and never reads.
fs::path fifoNeverEmptied() {
    const auto path = scratchDir() / "never-emptied.fifo";
    mkfifo(path.c_str(), 0600);
    static const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    (void)reader;
    return path;
}

struct Missing {
    const char* what;
    std::string config;
};

TEST(Jingle, WithoutAUsableDefaultDeviceItKeepsItsLengthAndPrintsNothing) {
    const Missing cases[] = {
        {"no default device", "# no devices at all\n"},
        {"a card that is not there", "pcm.!default { type hw card 7 device 0 }\n"},
        {"a device failing on every write",
         "pcm.!default { type file slave.pcm { type null } file \"/dev/full\" format \"raw\" }\n"},
        // Its open blocks until a reader comes, and none ever does.
        {"a device whose file nobody reads",
         "pcm.!default { type file slave.pcm { type null } file \"" + fifoNobodyReads().string() +
             "\" format \"raw\" }\n"},
        // Its writes block once the FIFO is full.
        {"a device whose reader stops reading",
         "pcm.!default { type file slave.pcm { type null } file \"" + fifoNeverEmptied().string() +
             "\" format \"raw\" }\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto config = alsaConfig("missing" + std::to_string(n++) + ".conf", c.config);
        const auto o = run({TONE_JINGLE_PATH, "1"}, {"ALSA_CONFIG_PATH=" + config.string()});
        ASSERT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        std::printf("%s:\n", c.what);
        expectJingleTiming(timings(o.out), 1);
    }
}

}  // namespace
}  // namespace host::sound
