// The cast recorder: the last bytes of a cast leave the viewer's terminal
// as it was (colours reset, the cursor shown), and a cast of any length is
// made in the same memory: nothing of the run is kept but the terminal's
// present picture. The memory is counted, not timed: every allocation of
// this program goes through the counting operator new below, and a run of
// an hour of play must reach no higher a peak than one of ten minutes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "device/console_model.h"
#include "game/gobbla.h"
#include "host/demo/asciicast.h"
#include "host/demo/cast_recorder.h"
#include "host/demo/demo_hosts.h"
#include "host/headless/headless_host.h"
#include "programs/headless/play.h"

namespace {

// The bytes allocated and not yet freed, and the most since the last reset.
std::atomic<std::size_t> gLive{0}, gPeak{0};

// Each block carries its size in front of it.
constexpr std::size_t kFront = alignof(std::max_align_t);

void* take(std::size_t n) {
    void* p = std::malloc(n + kFront);
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    const std::size_t live = gLive += n;
    for (std::size_t peak = gPeak; live > peak && !gPeak.compare_exchange_weak(peak, live);) {
    }
    return static_cast<char*>(p) + kFront;
}

void give(void* p) noexcept {
    if (!p) return;
    void* block = static_cast<char*>(p) - kFront;
    gLive -= *static_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t n) { return take(n); }
void* operator new[](std::size_t n) { return take(n); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }

namespace {

using host::demo::CastHost;
using host::demo::CastRecorder;

TEST(CastRecorder, EndsWithTheCursorShownAndTheColoursReset) {
    std::string cast;
    CastRecorder recorder(50, 31, [&](std::string_view line) { cast += line; });
    device::ConsoleModel device;
    recorder.present(device, 0);
    recorder.finish(2500);
    const std::string reset = "\\u001b(B\\u001b[m";       // sgr0, as JSON
    const std::string shown = "\\u001b[?12l\\u001b[?25h\"]\n";  // cnorm, the line's end
    const auto last = cast.rfind("\n[", cast.size() - 2);
    ASSERT_NE(last, std::string::npos) << cast;
    const std::string line = cast.substr(last + 1);
    EXPECT_EQ(line.rfind("[2.500, \"o\", \"" + reset, 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(shown)) << line;

    // Nothing shown: the header alone, nothing to give back.
    std::string empty;
    CastRecorder none(50, 31, [&](std::string_view l) { empty += l; });
    none.finish(100);
    EXPECT_EQ(empty, host::demo::castHeader(50, 31, "Gobbla", host::demo::kCastTerm));
}

// The peak of the memory a whole game takes while it is cast, beyond what
// was taken before it began: minutes of play with lives enough to last,
// every present composed and written (and the bytes counted, not kept).
std::size_t castPeak(std::uint64_t minutes, std::uint64_t& bytes) {
    host::headless::HeadlessHost host;
    host.setFrames(host::headless::Frames::none);
    host.setSink([](std::string_view) {});
    host.setKeys({{0, 13}});
    host.setMaxMs(minutes * 60'000);
    bytes = 0;
    CastRecorder recorder(50, 31, [&](std::string_view line) { bytes += line.size(); });
    CastHost cast(host, recorder, [&host] { return host.now(); });
    game::levelcount = 0;
    game::livescount = 1'000'000;
    game::highscore = 0;
    const std::size_t before = gLive;
    gPeak = before;
    programs::headless::play(host, game::main, &cast);
    recorder.finish(host.now());
    return gPeak - before;
}

TEST(CastRecorder, AnHourTakesNoMoreMemoryThanTenMinutes) {
    std::uint64_t shortBytes = 0, longBytes = 0;
    const std::size_t tenMinutes = castPeak(10, shortBytes);
    const std::size_t anHour = castPeak(60, longBytes);
    // The hour's cast is several times the ten minutes' (the screen kept
    // changing), and was made in the same memory, within a few pages of
    // buffers that grew to a larger frame.
    EXPECT_GT(longBytes, 4 * shortBytes);
    EXPECT_LE(anHour, tenMinutes + 16 * 1024) << "ten minutes: " << tenMinutes << " bytes, an hour: " << anHour;
    EXPECT_LT(anHour, std::size_t{2} << 20);
}

}  // namespace
