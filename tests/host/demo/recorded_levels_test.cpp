// A recording of several levels replays identically: the real game, played
// in this process on a simulated terminal by a player that steers towards
// the nearest dot (typing at moments of its own within each pause, capital
// letters and arrow keys both, while pauses overrun as real ones do), is
// recorded; gobbla-headless then replays the recording and must show, pause
// for pause, every screen the game showed here, across level setups and
// their jingles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>

#include "device/console_model.h"
#include "device/cp437.h"
#include "device/console_device.h"
#include "host/demo/demo_hosts.h"
#include "game/gobbla.h"
#include "tests/support/headless_run.h"
#include "tests/support/simulated_clock.h"

namespace {

using namespace host::demo;
using host::script::keyScriptHeader;
using host::script::KeyScriptWriter;
using device::Host;
using support::SimulatedClock;


struct Stop {};

enum Dir { kNone, kUp, kDown, kLeft, kRight };

// Whether the player may step onto (x, y), asked of the game's own map;
// the game's scratch answer is left as it was.
int passable(int x, int y) {
    const int saved = game::block;
    game::block = 0;
    game::sperre(x, y, 0);
    const int v = game::block;
    game::block = saved;
    return v;
}

// First step of a shortest path from the player to a cell showing a dot.
Dir towardsADot(const device::ConsoleModel& screen) {
    const int x0 = game::xp, y0 = game::yp;
    std::array<std::array<Dir, 30>, 31> first{};
    std::array<std::array<bool, 30>, 31> seen{};
    std::deque<std::pair<int, int>> queue{{x0, y0}};
    if (x0 < 0 || x0 >= 30 || y0 < 0 || y0 >= 31) return kNone;
    seen[y0][x0] = true;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (Dir d : {kUp, kDown, kLeft, kRight}) {
            int nx = x + (d == kLeft ? -1 : d == kRight ? 1 : 0);
            int ny = y + (d == kUp ? -1 : d == kDown ? 1 : 0);
            if (nx < 0 || nx >= 30 || ny < 0 || ny >= 31) continue;
            const int v = passable(nx, ny);
            if (v == 0) continue;
            if (v == 2) continue;  // tunnels: the shortest paths do without
            if (seen[ny][nx]) continue;
            seen[ny][nx] = true;
            first[ny][nx] = (x == x0 && y == y0) ? d : first[y][x];
            const unsigned char c = screen.cell(nx, ny).ch;
            if (c == '.' || c == 'O') return first[ny][nx];
            queue.emplace_back(nx, ny);
        }
    }
    return kNone;
}

Dir heading() {
    if (game::oben == 1) return kUp;
    if (game::unten == 1) return kDown;
    if (game::rechts == 1) return kRight;
    if (game::links == 1) return kLeft;
    return kNone;
}

// The simulated terminal and its player.
class PlayedTerminal final : public Host {
public:
    explicit PlayedTerminal(std::int64_t overrunUs) : overrunUs_(overrunUs) {}

    std::vector<std::string> pauseScreens;  // what was shown at each pause
    int levelsStarted = 0;

    void present(const device::ConsoleModel& device) override { device_ = &device; }
    bool keyWaiting() override {
        arrive();
        return !ready_.empty();
    }
    int readKey(bool) override {
        arrive();
        if (ready_.empty()) {
            // The title: the player takes a moment.
            SimulatedClock::us += 1'234'567;
            return 13;
        }
        const unsigned char b = ready_.front();
        ready_.pop_front();
        return b;
    }
    void pause(unsigned long ms) override {
        pauseScreens.push_back(screen());
        if (game::levelcount >= 3 && ++ticksOnLevel3_ > 20) throw Stop{};
        if (SimulatedClock::us > 3'600'000'000) throw Stop{};  // an hour: give up
        steer(static_cast<std::int64_t>(ms) * 1000);
        SimulatedClock::us += static_cast<std::int64_t>(ms) * 1000 + overrunUs_;
    }
    void tone(unsigned long, unsigned long ms) override {
        SimulatedClock::us += static_cast<std::int64_t>(ms) * 1000 + overrunUs_ / 4;
    }

private:
    std::string screen() const {
        std::string s;
        const int w = device_->bufferWidth(), h = device_->bufferHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const device::Cell& c = device_->cell(x, y);
                s += static_cast<char>(c.ch);
                s += static_cast<char>(c.attr & 0xFF);
            }
        return s;
    }

    // Types the key for the next step, at a moment within this pause.
    void steer(std::int64_t pauseUs) {
        if (!device_ || device_->bufferHeight() != 31 || !ready_.empty() || !pending_.empty()) return;
        const Dir want = towardsADot(*device_);
        if (want == kNone || want == heading()) return;
        const std::int64_t at = SimulatedClock::us + std::uniform_int_distribution<std::int64_t>(0, pauseUs - 1)(random_);
        static const unsigned char kLetters[] = {0, 'H', 'P', 'K', 'M'};
        static const unsigned char kArrows[] = {0, 72, 80, 75, 77};
        if (std::uniform_int_distribution<int>(0, 3)(random_) == 0)
            pending_.push_back({at, {224, kArrows[want]}});
        else
            pending_.push_back({at, {kLetters[want]}});
    }
    void arrive() {
        while (!pending_.empty() && pending_.front().first <= SimulatedClock::us) {
            for (unsigned char b : pending_.front().second) ready_.push_back(b);
            pending_.pop_front();
        }
    }

    const device::ConsoleModel* device_ = nullptr;
    std::deque<std::pair<std::int64_t, std::vector<unsigned char>>> pending_;
    std::deque<unsigned char> ready_;
    std::mt19937 random_{20261220};
    std::int64_t overrunUs_;
    int ticksOnLevel3_ = 0;
};

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RecordedLevels, ReplayIdenticallyPauseForPause) {
    char name[] = "/tmp/gobbla-levels-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    KeyScriptWriter writer;
    ASSERT_EQ(writer.open(name), "");
    ASSERT_TRUE(writer.begin(keyScriptHeader("gobbla", "test")));
    SimulatedClock::us = 0;
    PlayedTerminal terminal(1'700);
    RecordingHost recording(terminal, writer, &SimulatedClock::now);
    device::attach(&recording);
    // Lives enough to clear levels by steering alone; the runner starts
    // from the same value.
    game::livescount = 1000;
    try {
        game::main();
    } catch (const Stop&) {
    }
    device::attach(nullptr);
    writer.close();
    const std::string script = read(name);
    std::remove(name);
    ASSERT_GE(game::levelcount, 3) << "the player cleared too few levels to show anything";
    // Both kinds of steering were typed: arrow keys by name, letters by value.
    EXPECT_TRUE(script.find(" left\n") != std::string::npos || script.find(" right\n") != std::string::npos)
        << script;
    EXPECT_TRUE(script.find(" 75\n") != std::string::npos || script.find(" 77\n") != std::string::npos)
        << script;

    const support::Run run = support::runHeadless(
        script, {"--set", "livescount=1000", "--max-ms", std::to_string(recording.now())});
    ASSERT_TRUE(run.parsed) << run.err;
    EXPECT_EQ(run.endReason, "max-ms");
    std::vector<const support::Frame*> pauses;
    for (const support::Frame& f : run.frames)
        if (f.at.rfind("sleep:", 0) == 0) pauses.push_back(&f);
    ASSERT_EQ(pauses.size(), terminal.pauseScreens.size());
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        const support::Frame& f = *pauses[i];
        const std::string& live = terminal.pauseScreens[i];
        ASSERT_EQ(live.size(), static_cast<std::size_t>(f.width * f.height * 2)) << "pause " << i;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const std::size_t k = (static_cast<std::size_t>(y) * f.width + x) * 2;
                const auto ch = static_cast<unsigned char>(live[k]);
                const auto attr = static_cast<unsigned char>(live[k + 1]);
                ASSERT_EQ(f.attr(x, y), attr) << "pause " << i << " at t=" << f.t << ", cell " << x << "," << y;
                std::string shown;
                device::appendUtf8(shown, device::cp437Shown(ch));
                ASSERT_EQ(f.cells(x, y, 1), shown) << "pause " << i << " at t=" << f.t << ", cell " << x << "," << y;
            }
    }
}

}  // namespace
