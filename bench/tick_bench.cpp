// What one tick costs beyond its 150 ms pause, and what the console layer
// costs per character and per recorded frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string_view>

#include "device/console_device.h"
#include "device/cp437.h"
#include "host/headless/headless_host.h"
#include "host/screen/compositor.h"
#include "host/screen/glyphs.h"
#include "host/screen/screen_writer.h"
#include "game/gobbla.h"

namespace {

// The host the benchmarks' game runs on.
host::headless::HeadlessHost& benchHost() {
    static host::headless::HeadlessHost instance;
    device::attach(&instance);
    return instance;
}

void setUpLevel() {
    device::consoleDevice() = device::ConsoleModel();
    auto& host = benchHost();
    host.reset();
    host.setFrames(host::headless::Frames::none);
    host.setSink([](std::string_view) {});
    ic::platform::system("CLS");
    game::level();
    for (int i = 1; i < game::kDotKeys; ++i) game::punktefeld[i] = 1;
    game::xp = 15;
    game::yp = 21;
    game::links = 1;
    game::ghost1();
    game::ghost2();
    game::ghost3();
    game::ghost4();
}

// The tick without its pause: the player's step, four ghosts, the meeting
// test and the score.
void tick() {
    if (game::links) game::steuerunglinks(game::xp, game::yp, 5, 0);
    else game::steuerungrechts(game::xp, game::yp, 5, 0);
    if (game::block == 0) {  // turn round at a wall
        game::links = !game::links;
    }
    game::ghost1ai();
    game::ghost2ai();
    game::ghost3ai();
    game::ghost4ai();
    game::ghostcheck();
    game::score();
}

void BM_TickWork(benchmark::State& state) {
    setUpLevel();
    for (auto _ : state) {
        tick();
        benchmark::DoNotOptimize(game::xg1);
    }
}
BENCHMARK(BM_TickWork);

void BM_MazePicture(benchmark::State& state) {
    setUpLevel();
    for (auto _ : state) {
        ic::platform::system("CLS");
        game::level();
    }
}
BENCHMARK(BM_MazePicture);

void BM_FrameRecord(benchmark::State& state) {
    setUpLevel();
    auto& host = benchHost();
    host.setFrames(host::headless::Frames::all);
    device::present();
    std::size_t bytes = 0;
    host.setSink([&](std::string_view s) { bytes += s.size(); });
    for (auto _ : state) host.frame("sleep:150");
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FrameRecord);

// A tick of play as the terminal host shows it on a 100 by 40 terminal:
// the tick's work, then the console window composed into the terminal's
// cells and the screen writer's bytes for what changed.
void BM_TerminalTick(benchmark::State& state) {
    setUpLevel();
    const std::array<std::string, 256> glyphs = host::screen::utf8Glyphs();
    host::screen::ScreenWriter writer(host::screen::xtermCapabilities(), glyphs);
    constexpr int kRows = 40, kCols = 100;
    host::screen::Composition composition;
    std::vector<host::screen::TerminalCell> last;
    std::string out;
    std::size_t bytes = 0, cellBytes = 0;
    auto show = [&] {
        host::screen::compose(device::consoleDevice(), host::screen::Target(kRows, kCols), composition);
        const host::screen::Frame f = composition.frame();
        writer.write(f, out);
        bytes += out.size();
        out.clear();
        // The changed cells' own bytes, the least any writer could send.
        if (last.size() != f.cells.size()) last.assign(f.cells.size(), host::screen::TerminalCell{});
        for (std::size_t i = 0; i < f.cells.size(); ++i)
            if (!(f.cells[i] == last[i])) cellBytes += glyphs[f.cells[i].ch].size();
        last.assign(f.cells.begin(), f.cells.end());
    };
    show();
    bytes = cellBytes = 0;
    for (auto _ : state) {
        tick();
        show();
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["bytes_per_tick"] = benchmark::Counter(static_cast<double>(bytes) / ticks);
    state.counters["cell_bytes_per_tick"] = benchmark::Counter(static_cast<double>(cellBytes) / ticks);
}
BENCHMARK(BM_TerminalTick);

}  // namespace

namespace {

// std::cout carries the game's characters into the console, so results go
// to the real standard output through a stream of their own.
class StdoutBuf final : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) std::fputc(c, stdout);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), stdout));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    StdoutBuf buf;
    std::ostream out(&buf);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
