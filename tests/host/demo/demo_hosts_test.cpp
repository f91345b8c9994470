// Recording and replay against the runner: a game loop shaped like the
// game's (a key wait, then ticks that poll for one byte and pause, tones
// between), played on a simulated terminal whose keys come at real moments
// (during pauses and tones, at the edges of ticks, an arrow's two bytes at
// once, a key before the game asks, long waits) and whose pauses overrun a
// little, as a real one's do. Its recording, replayed by the headless host
// and by the replay host, must give every byte to the same tick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/demo/demo_hosts.h"
#include "host/headless/headless_host.h"
#include "host/script/key_script.h"
#include "tests/support/headless_host.h"
#include "tests/support/simulated_clock.h"

namespace {

using namespace host::demo;
using namespace host::script;
using device::Host;
using host::headless::Frames;
using host::headless::HeadlessHost;
using host::headless::RunEnded;
using support::SimulatedClock;

// ---- A simulated terminal: real time in microseconds ------------------------

struct Arrival {
    std::int64_t us;  // real time the bytes come
    std::vector<unsigned char> bytes;
};

class FakeTerminal final : public Host {
public:
    explicit FakeTerminal(std::vector<Arrival> arrivals, std::int64_t overrunUs)
        : arrivals_(std::move(arrivals)), overrunUs_(overrunUs) {}

    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override {
        arrive();
        return !ready_.empty();
    }
    int readKey(bool) override {
        arrive();
        if (ready_.empty()) {
            if (next_ >= arrivals_.size()) throw RunEnded{"out of keys"};
            SimulatedClock::us = std::max(SimulatedClock::us, arrivals_[next_].us) + 300;  // the decoder's own moment
            arrive();
        }
        const unsigned char b = ready_.front();
        ready_.erase(ready_.begin());
        return b;
    }
    void pause(unsigned long ms) override {
        SimulatedClock::us += static_cast<std::int64_t>(ms) * 1000 + overrunUs_;
        overrunTotalUs += overrunUs_;
    }
    void tone(unsigned long, unsigned long ms) override { pause(ms); }
    std::int64_t overrunTotalUs = 0;

private:
    void arrive() {
        while (next_ < arrivals_.size() && arrivals_[next_].us <= SimulatedClock::us) {
            for (unsigned char b : arrivals_[next_].bytes) ready_.push_back(b);
            ++next_;
        }
    }
    std::vector<Arrival> arrivals_;
    std::size_t next_ = 0;
    std::vector<unsigned char> ready_;
    std::int64_t overrunUs_;
};

// ---- The game's shape ---------------------------------------------------------

struct Read {
    int tick;  // -1: the title's key wait; kTicks: the last screen's
    int byte;
    bool operator==(const Read&) const = default;
};
void PrintTo(const Read& r, std::ostream* os) { *os << "tick " << r.tick << ": " << r.byte; }

constexpr int kTicks = 120;

std::vector<Read> play(Host& h) {
    std::vector<Read> reads;
    try {
        reads.push_back({-1, h.readKey(true)});
        for (int tick = 0; tick < kTicks; ++tick) {
            if (tick % 50 == 0)  // a jingle: tones, then a pause
                for (int i = 0; i < 3; ++i) h.tone(988, 125);
            if (h.keyWaiting()) reads.push_back({tick, h.readKey(false)});
            h.pause(150);
        }
        reads.push_back({kTicks, h.readKey(false)});
    } catch (const RunEnded&) {
    }
    return reads;
}

class TempFile {
public:
    TempFile() {
        char name[] = "/tmp/gobbla-demo-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        path_ = name;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string read() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string path_;
};

std::vector<KeyEvent> parsed(const std::string& text) {
    std::istringstream in(text);
    std::vector<KeyEvent> events;
    std::string error;
    EXPECT_TRUE(parseKeyScript(in, events, error)) << error;
    return events;
}

struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::int64_t overrunUs;
};

// Real times in microseconds; a tick is 150 ms plus the overrun.
const Case kCases[] = {
    {"title key after a long wait, then arrows in play",
     {{3'000'000, {13}}, {4'900'000, {224, 77}}, {6'000'000, {224, 72}}, {7'777'000, {224, 75}}},
     0},
    {"pauses that overrun: real time drifts from the game's",
     {{1'234'567, {13}}, {5'000'000, {224, 80}}, {9'000'100, {224, 75}}, {15'500'000, {224, 77}}},
     2'500},
    {"a key typed before the game asks, and one during a jingle",
     {{0, {32}}, {200'000, {224, 77}}, {7'560'000, {224, 72}}},
     700},
    {"several keys in one tick: one byte a tick, in order",
     {{500'000, {13}}, {2'000'000, {224, 77, 224, 72, 65}}, {2'050'000, {224, 75}}},
     100},
    {"keys at the very edge of a tick", {{10'000, {13}}, {160'000, {66}}, {310'000, {67}}, {310'001, {68}}}, 0},
    {"extended keys without names and a lone prefix",
     {{1'000, {27}}, {900'000, {0, 59}}, {1'200'000, {224, 71}}, {1'500'000, {224}}, {1'800'000, {75}}},
     50},
    {"the last screen's key after a wait",
     {{100'000, {13}}, {3'000'000, {224, 77}}, {60'000'000, {13}}},
     1'000},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RecordAndReplay : public ::testing::TestWithParam<Case> {};

TEST_P(RecordAndReplay, EveryByteIsReadByTheSameTick) {
    const Case& c = GetParam();
    SimulatedClock::us = 0;
    FakeTerminal terminal(c.arrivals, c.overrunUs);
    TempFile file;
    KeyScriptWriter writer;
    ASSERT_EQ(writer.open(file.path(), keyScriptHeader("gobbla", "test")), "");
    RecordingHost recording(terminal, writer, &SimulatedClock::now);
    const std::vector<Read> live = play(recording);
    writer.close();
    ASSERT_FALSE(live.empty());
    // The game clock is real time less the pauses' overruns, each key
    // wait rounded up to the millisecond.
    const std::int64_t realWithoutOverruns = SimulatedClock::us - terminal.overrunTotalUs;
    EXPECT_GE(static_cast<std::int64_t>(recording.now()) * 1000, realWithoutOverruns);
    EXPECT_LT(static_cast<std::int64_t>(recording.now()) * 1000,
              realWithoutOverruns + 1000 * static_cast<std::int64_t>(live.size()));
    const std::string script = file.read();

    // The runner: its virtual clock only.
    HeadlessHost& headless = support::headlessHost();
    headless.reset();
    headless.setFrames(Frames::none);
    headless.setSink([](std::string_view) {});
    headless.setKeys(parsed(script));
    EXPECT_EQ(play(headless), live) << script;

    // The replay host over a terminal whose keyboard is typed on all the
    // while: what is typed plays no part.
    SimulatedClock::us = 0;
    std::vector<Arrival> noise;
    for (std::int64_t us = 0; us < 40'000'000; us += 333'000) noise.push_back({us, {224, 80}});
    FakeTerminal typedOn(noise, c.overrunUs);
    bool ended = false;
    ReplayHost replay(typedOn, ScriptedKeys(parsed(script)), [&] {
        ended = true;
        throw RunEnded{"blocked"};  // where the runner ends; the game would wait
    });
    EXPECT_EQ(play(replay), live) << script;
    EXPECT_EQ(ended, live.back().tick != kTicks);
}

INSTANTIATE_TEST_SUITE_P(Keys, RecordAndReplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// The recording's lines: the script the runner reads, names for arrows.
TEST(RecordingHost, WritesOneNamedLinePerKey) {
    SimulatedClock::us = 0;
    FakeTerminal terminal({{2'000'000, {13}}, {2'100'000, {224, 75}}}, 0);
    TempFile file;
    KeyScriptWriter writer;
    ASSERT_EQ(writer.open(file.path(), "# h\n"), "");
    RecordingHost recording(terminal, writer, &SimulatedClock::now);
    EXPECT_EQ(recording.readKey(true), 13);
    // Waited 2 s and the decoder's 0.3 ms: rounded up.
    EXPECT_EQ(file.read(), "# h\n2001 enter\n");
    recording.pause(150);
    EXPECT_TRUE(recording.keyWaiting());
    EXPECT_EQ(recording.readKey(false), 224);
    EXPECT_EQ(file.read(), "# h\n2001 enter\n2151 left\n");
    recording.pause(150);
    EXPECT_TRUE(recording.keyWaiting());
    EXPECT_EQ(recording.readKey(false), 75);
    EXPECT_EQ(file.read(), "# h\n2001 enter\n2151 left\n");  // already on the line
    EXPECT_FALSE(recording.keyWaiting());
    EXPECT_EQ(recording.now(), 2301u);
}

// A replay whose keys run out leaves the game waiting, and says so once.
class StopAfter final : public Host {
public:
    explicit StopAfter(const bool& ended) : ended_(ended) {}
    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override { return false; }
    int readKey(bool) override { return 0; }
    void pause(unsigned long ms) override {
        paused.push_back(ms);
        if (ended_ && ++afterEnd == 3) throw RunEnded{"stop"};
    }
    void tone(unsigned long, unsigned long ms) override { paused.push_back(ms); }
    std::vector<unsigned long> paused;
    int afterEnd = 0;

private:
    const bool& ended_;
};

TEST(ReplayHost, WaitsInRealTimeAndThenForGood) {
    bool ended = false;
    int ends = 0;
    StopAfter inner(ended);
    ReplayHost replay(inner, ScriptedKeys(parsed("2500 enter\n2800 right\n")), [&] {
        ended = true;
        ++ends;
    });
    EXPECT_EQ(replay.readKey(true), 13);  // waits the player's 2.5 s
    EXPECT_EQ(inner.paused, (std::vector<unsigned long>{2500}));
    EXPECT_FALSE(replay.keyWaiting());
    replay.pause(150);
    EXPECT_FALSE(replay.keyWaiting());  // 2650: not yet
    replay.pause(150);
    EXPECT_TRUE(replay.keyWaiting());  // 2950
    EXPECT_EQ(replay.readKey(false), 224);
    EXPECT_EQ(replay.readKey(false), 77);
    EXPECT_FALSE(ended);
    EXPECT_THROW(replay.readKey(false), RunEnded);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(inner.afterEnd, 3);
}

}  // namespace
