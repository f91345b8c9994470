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
#include <optional>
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

// What has been typed by the simulated clock's time, byte by byte.
class Typed {
public:
    explicit Typed(std::vector<Arrival> arrivals) : arrivals_(std::move(arrivals)) {}
    bool empty() {
        arrive();
        return ready_.empty();
    }
    // When the next bytes come; nothing once all have come.
    std::optional<std::int64_t> next() const {
        if (next_ >= arrivals_.size()) return std::nullopt;
        return arrivals_[next_].us;
    }
    unsigned char take() {
        arrive();
        const unsigned char b = ready_.front();
        ready_.erase(ready_.begin());
        return b;
    }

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
};

class FakeTerminal final : public Host {
public:
    explicit FakeTerminal(std::vector<Arrival> arrivals, std::int64_t overrunUs)
        : typed_(std::move(arrivals)), overrunUs_(overrunUs) {}

    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override { return !typed_.empty(); }
    int readKey(bool) override {
        if (typed_.empty()) {
            if (!typed_.next()) throw RunEnded{"out of keys"};
            SimulatedClock::us = std::max(SimulatedClock::us, *typed_.next()) + 300;  // the decoder's own moment
        }
        return typed_.take();
    }
    void pause(unsigned long ms) override {
        SimulatedClock::us += static_cast<std::int64_t>(ms) * 1000 + overrunUs_;
        overrunTotalUs += overrunUs_;
    }
    void tone(unsigned long, unsigned long ms) override { pause(ms); }
    std::int64_t overrunTotalUs = 0;

private:
    Typed typed_;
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

// As the console device calls a host: the device shown before every wait.
const device::ConsoleModel kScreen;
void pause(Host& h, unsigned long ms) {
    h.present(kScreen);
    h.pause(ms);
}
void tone(Host& h, unsigned long ms) {
    h.present(kScreen);
    h.tone(988, ms);
}
int key(Host& h, bool echoed) {
    h.present(kScreen);
    return h.readKey(echoed);
}

// Why the last play() was ended by its host, if it was.
std::string gEndedBy;

std::vector<Read> play(Host& h) {
    std::vector<Read> reads;
    gEndedBy.clear();
    try {
        reads.push_back({-1, key(h, true)});
        for (int tick = 0; tick < kTicks; ++tick) {
            if (tick % 50 == 0)  // a jingle: tones, then a pause
                for (int i = 0; i < 3; ++i) tone(h, 125);
            if (h.keyWaiting()) reads.push_back({tick, key(h, false)});
            pause(h, 150);
        }
        reads.push_back({kTicks, key(h, false)});
    } catch (const RunEnded& e) {
        gEndedBy = e.reason;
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
    ASSERT_EQ(writer.open(file.path()), "");
    ASSERT_TRUE(writer.begin(keyScriptHeader("gobbla", "test")));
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
    ASSERT_EQ(writer.open(file.path()), "");
    ASSERT_TRUE(writer.begin("# h\n"));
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

// A replay whose keys run out says so once, keeps the last screen, and
// ends at the keyboard's next key.
class StopAfter final : public Host {
public:
    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override { return false; }
    int readKey(bool) override {
        ++keysRead;
        return 0;
    }
    void pause(unsigned long ms) override { paused.push_back(ms); }
    void tone(unsigned long, unsigned long ms) override { toned.push_back(ms); }
    std::vector<unsigned long> paused, toned;
    int keysRead = 0;
};

TEST(ReplayHost, WaitsInRealTimeAndThenForAKey) {
    int ends = 0;
    StopAfter inner;
    ReplayHost replay(inner, ScriptedKeys(parsed("2500 enter\n2800 right\n")), [&] { ++ends; });
    EXPECT_EQ(replay.readKey(true), 13);  // waits the player's 2.5 s
    EXPECT_EQ(inner.paused, (std::vector<unsigned long>{2500}));
    EXPECT_FALSE(replay.keyWaiting());
    replay.pause(150);
    EXPECT_FALSE(replay.keyWaiting());  // 2650: not yet
    replay.pause(150);
    EXPECT_TRUE(replay.keyWaiting());  // 2950
    EXPECT_EQ(replay.readKey(false), 224);
    EXPECT_EQ(replay.readKey(false), 77);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(inner.keysRead, 0);  // the keyboard plays no part
    EXPECT_THROW(replay.readKey(false), ReplayEnded);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(inner.keysRead, 1);  // the key that ended it
}

// With an end mark, a replay stops where the recording ended, as the runner
// does: in the pause or tone it was left in, after the part of it that
// passed, or in a key wait once the player's wait is over.
TEST(ReplayHost, StopsAtTheEndMark) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<unsigned long> paused, toned;  // what the host behind did
    };
    const Case cases[] = {
        {"in a pause", "0 enter\n220 end\n", {150, 70}, {}},
        {"as a pause ends", "0 enter\n300 end\n", {150, 150}, {}},
        {"in a tone", "0 enter\n350 end\n", {150, 150}, {50}},
        {"in a key wait", "0 enter\n900 end\n", {150, 150, 150, 325}, {125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends = 0;
        StopAfter inner;
        std::istringstream in(c.script);
        KeyScript script;
        std::string error;
        ASSERT_TRUE(parseKeyScript(in, script, error)) << error;
        ReplayHost replay(inner, ScriptedKeys(std::move(script)), [&] { ++ends; });
        // The title's key at 0, pauses to 150 and 300, a tone to 425, a
        // pause to 575, a key wait.
        EXPECT_THROW(
            {
                replay.readKey(true);
                replay.pause(150);
                replay.pause(150);
                replay.tone(988, 125);
                replay.pause(150);
                replay.readKey(false);
            },
            ReplayEnded);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(inner.paused, c.paused);
        EXPECT_EQ(inner.toned, c.toned);
        EXPECT_EQ(inner.keysRead, 1);
    }
}

// ---- Where the game was left ----------------------------------------------------

// Where a player leaves the game: a call of the host behind that does not
// return (the terminal host's way out after Ctrl-C, a signal or a hang-up,
// which ends the program there). The nth call of its kind, from 1; for a
// pause, a tone or a key wait, after part of it (0 to 1).
enum class Op { present, keyWaiting, pause, tone, readKey };
struct Leave {
    Op op;
    int nth;
    double part = 0;
};
struct Left {};

// A terminal that the player leaves as told, counting the screens shown.
class LeftTerminal final : public Host {
public:
    LeftTerminal(std::vector<Arrival> arrivals, Leave leave) : typed_(std::move(arrivals)), leave_(leave) {}

    int shown = 0;  // presents that showed the screen

    void present(const device::ConsoleModel&) override {
        leaveNow(Op::present);
        ++shown;
    }
    bool keyWaiting() override {
        leaveNow(Op::keyWaiting);
        return !typed_.empty();
    }
    int readKey(bool) override {
        if (typed_.empty()) {
            const std::int64_t comes = typed_.next() ? *typed_.next() + 300 : SimulatedClock::us + 600'000'000;
            leaveDuring(Op::readKey, comes - SimulatedClock::us);
            SimulatedClock::us = std::max(SimulatedClock::us, comes);
        } else {
            leaveNow(Op::readKey);
        }
        return typed_.take();
    }
    void pause(unsigned long ms) override {
        leaveDuring(Op::pause, static_cast<std::int64_t>(ms) * 1000);
        SimulatedClock::us += static_cast<std::int64_t>(ms) * 1000;
    }
    void tone(unsigned long, unsigned long ms) override {
        leaveDuring(Op::tone, static_cast<std::int64_t>(ms) * 1000);
        SimulatedClock::us += static_cast<std::int64_t>(ms) * 1000;
    }

private:
    bool due(Op op) { return op == leave_.op && ++calls_[static_cast<int>(op)] == leave_.nth; }
    void leaveNow(Op op) {
        if (due(op)) throw Left{};
    }
    void leaveDuring(Op op, std::int64_t us) {
        if (!due(op)) return;
        SimulatedClock::us += static_cast<std::int64_t>(static_cast<double>(us) * leave_.part);
        throw Left{};
    }
    Typed typed_;
    Leave leave_;
    int calls_[5] = {};
};

struct LeftCase {
    const char* name;
    Leave leave;
    int more;  // screens the runner shows beyond the player's last
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class LeftGame : public ::testing::TestWithParam<LeftCase> {};

// However the game was left, the recording's end mark makes the runner and
// the replay stop where the player did: the last screen either shows is the
// one the player saw last. The exceptions: a key read and then left before
// the screen it made was shown (the key is kept, and its screen shown), and
// a game left before its first screen (the runner shows that one).
TEST_P(LeftGame, TheRunnerAndTheReplayStopAtThePlayersLastScreen) {
    const LeftCase& c = GetParam();
    SimulatedClock::us = 0;
    const std::vector<Arrival> arrivals = {
        {2'000'000, {13}}, {2'600'000, {224, 77}}, {3'000'000, {65}}, {3'100'000, {224, 72}}};
    LeftTerminal terminal(arrivals, c.leave);
    TempFile file;
    KeyScriptWriter writer;
    ASSERT_EQ(writer.open(file.path()), "");
    ASSERT_TRUE(writer.begin("# h\n"));
    RecordingHost recording(terminal, writer, &SimulatedClock::now);
    EXPECT_THROW(play(recording), Left);
    ASSERT_TRUE(recording.end(false));
    const std::string script = file.read();
    EXPECT_TRUE(script.ends_with(" end\n")) << script;

    // The runner: the screens it is shown, up to its end at the mark.
    std::istringstream in(script);
    KeyScript parsedScript;
    std::string error;
    ASSERT_TRUE(parseKeyScript(in, parsedScript, error)) << error << script;
    HeadlessHost& headless = support::headlessHost();
    headless.reset();
    headless.setFrames(Frames::none);
    headless.setSink([](std::string_view) {});
    // In front of it, a host that counts what the runner is shown.
    struct Counting final : Host {
        explicit Counting(Host& inner) : inner(inner) {}
        void present(const device::ConsoleModel& d) override {
            ++shown;
            inner.present(d);
        }
        bool keyWaiting() override { return inner.keyWaiting(); }
        int readKey(bool echoed) override { return inner.readKey(echoed); }
        void pause(unsigned long ms) override { inner.pause(ms); }
        void tone(unsigned long hz, unsigned long ms) override { inner.tone(hz, ms); }
        Host& inner;
        int shown = 0;
    } counting(headless);
    headless.setKeys(parsedScript.keys, parsedScript.end);
    play(counting);
    EXPECT_EQ(gEndedBy, "end-mark");
    const int runnerShown = counting.shown;
    EXPECT_EQ(headless.now(), *parsedScript.end);
    EXPECT_EQ(runnerShown, terminal.shown + c.more) << script;

    // The replay, with a terminal behind it that counts what it shows.
    SimulatedClock::us = 0;
    LeftTerminal behind({}, Leave{Op::present, -1});
    ReplayHost replay(behind, ScriptedKeys(std::move(parsedScript)), [] { throw Left{}; });
    EXPECT_THROW(play(replay), Left);
    EXPECT_EQ(behind.shown, terminal.shown + c.more) << script;
}

// The title waits for its key until 2 s; three tones of 125 ms, then ticks
// of 150 ms; the keys of 2.6 s and 3 s are read by the ticks that follow.
const LeftCase kLeftCases[] = {
    {"at_the_title", {Op::readKey, 1, 0.4}, 0},
    {"at_the_title_at_once", {Op::readKey, 1, 0}, 0},
    {"before_anything_was_shown", {Op::present, 1}, 1},
    {"in_a_tone", {Op::tone, 2, 0.5}, 0},
    {"at_a_tones_very_end", {Op::tone, 3, 1}, 0},
    {"in_a_pause", {Op::pause, 3, 0.3}, 0},
    {"at_a_pauses_very_start", {Op::pause, 4, 0}, 0},
    {"at_a_pauses_very_end", {Op::pause, 4, 1}, 0},
    {"between_a_pause_and_the_next_screen", {Op::keyWaiting, 5}, 0},
    {"showing_the_screen_after_a_pause", {Op::present, 9}, 0},
    {"in_a_pause_after_a_key", {Op::pause, 5, 0.5}, 0},
    {"after_a_key_before_its_screen", {Op::present, 10}, 1},
};

INSTANTIATE_TEST_SUITE_P(Moments, LeftGame, ::testing::ValuesIn(kLeftCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A game that ended by itself ends the recording at the clock, and the
// runner plays it to that end.
TEST(RecordingHost, AGameThatReturnedEndsAtTheClock) {
    SimulatedClock::us = 0;
    FakeTerminal terminal({{1'000'000, {13}}}, 0);
    TempFile file;
    KeyScriptWriter writer;
    ASSERT_EQ(writer.open(file.path()), "");
    ASSERT_TRUE(writer.begin("# h\n"));
    RecordingHost recording(terminal, writer, &SimulatedClock::now);
    EXPECT_EQ(key(recording, true), 13);
    pause(recording, 150);
    EXPECT_EQ(recording.leftAt(true), 1151u);
    EXPECT_EQ(recording.leftAt(false), 1150u);  // a signal: the pause's screen was the last
    ASSERT_TRUE(recording.end(true));
    EXPECT_EQ(file.read(), "# h\n1001 enter\n1151 end\n");
}

}  // namespace
