// The hall of fame's verification: one recording replayed by gobbla-headless
// in its own bounded process, its records read as they stream. Games of 1,
// 10 and 60 minutes of play: the player steers up once after the jingle and
// then stands against a wall, where the ghosts need some 94 minutes of game
// time to catch it three times; every tick until the end mark is a tick of
// play (the ghosts move, the HUD is drawn, a frame is recorded), which is
// what the runner's work depends on.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "programs/hall/replay.h"

namespace {

double cpuSeconds(int who) {
    struct rusage u {};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_Verify(benchmark::State& state) {
    const std::int64_t minutes = state.range(0);
    const std::string recording = "0 enter\n5500 up\n" + std::to_string(minutes * 60000) + " end\n";
    programs::hall::ReplayLimits limits;
    limits.runner = GOBBLA_HEADLESS_PATH;
    limits.wall = std::chrono::minutes(5);
    limits.cpuSeconds = 300;
    const double selfBefore = cpuSeconds(RUSAGE_SELF), childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const auto r = programs::hall::replay(recording, limits);
        if (r.outcome != programs::hall::Replay::Outcome::verified || r.lengthMs != minutes * 60000) {
            state.SkipWithError(("not verified: " + r.why).c_str());
            break;
        }
        benchmark::DoNotOptimize(r.score);
    }
    const double self = cpuSeconds(RUSAGE_SELF) - selfBefore;
    const double runner = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    const auto n = static_cast<double>(state.iterations());
    // Per core: what one verification costs in CPU time, the runner's and
    // the reader's together, turned into verifications a core does a second.
    state.counters["runner_cpu_ms"] = 1000 * runner / n;
    state.counters["reader_cpu_ms"] = 1000 * self / n;
    state.counters["per_core_per_s"] = n / (self + runner);
}
BENCHMARK(BM_Verify)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
