// A long game on the headless host with random keys and lives enough never
// to run out, checking after every tick what must always hold:
//   - once play has begun, exactly one direction flag is set, each 0 or 1;
//   - imbacount stays within 0 to 50 (the length of imba mode);
//   - livescount never rises, highscore never falls;
//   - the player and every ghost stand on a cell the maze lets them stand on;
// and that memory stays flat: the heap in use once the first level has
// begun and at the end differ by less than kFlatBytes (the resident size is
// printed too; under valgrind only the heap means anything).
//
//   soak [VIRTUAL_MS [SEED [CLEAR_EVERY]]]   (default: an hour, seed 1, 0)
//
// Random keys seldom clear a level; with CLEAR_EVERY n, every n ticks the
// level counts as cleared (highscorecount 2240, as its last dot leaves it),
// so that level set-up comes round too, up to level 200.
//
// Prints its figures (ticks, levels, lives lost, memory) and exits 0, or 1
// at the first broken rule with the tick and the state that broke it.
#include <malloc.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "device/console_device.h"
#include "host/headless/headless_host.h"
#include "game/gobbla.h"
#include "tests/support/headless_host.h"

namespace {

constexpr long kFlatBytes = 64L << 10;
constexpr int kLives = 1000000;

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

long heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

// Whether the maze lets a mover stand at (x, y): sperre's answer, with the
// game's scratch variables it touches put back as they were.
bool standable(int x, int y, int ghost) {
    const int saved = game::block;
    game::block = 0;
    game::sperre(x, y, ghost);
    const bool ok = game::block == 1 || game::block == 2;
    game::block = saved;
    return ok;
}

std::uint64_t ticks = 0;

[[noreturn]] void broken(const char* rule) {
    std::fprintf(stderr,
                 "soak: tick %" PRIu64 ": %s (player %d,%d flags %d%d%d%d imbacount %d lives %d "
                 "score %d level %d ghosts %d,%d %d,%d %d,%d %d,%d)\n",
                 ticks, rule, game::xp, game::yp, game::oben, game::unten, game::links, game::rechts,
                 game::imbacount, game::livescount, game::highscore, game::levelcount, game::xg1,
                 game::yg1, game::xg2, game::yg2, game::xg3, game::yg3, game::xg4, game::yg4);
    std::exit(1);
}

// Random keys over the whole run: mostly the four steering pairs, some
// capital letters that steer too, and any byte now and then.
std::vector<host::script::KeyEvent> randomKeys(std::uint64_t ms, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<host::script::KeyEvent> keys{{0, 13}};
    const unsigned char steering[] = {72, 80, 75, 77};
    for (std::uint64_t t = 5275; t < ms; t += 50 + rng() % 900) {
        const unsigned kind = rng() % 10;
        if (kind < 7) {
            keys.push_back({t, 224});
            keys.push_back({t, steering[rng() % 4]});
        } else if (kind < 9) {
            keys.push_back({t, static_cast<unsigned char>("HPKM"[rng() % 4])});
        } else {
            keys.push_back({t, static_cast<unsigned char>(rng() % 256)});
        }
    }
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t ms = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 3600000;
    const std::uint32_t seed = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
    const std::uint64_t clearEvery = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;

    auto& host = support::headlessHost();
    host.setFrames(host::headless::Frames::all);  // a frame record at every pause: the hook
    host.setKeys(randomKeys(ms, seed));
    host.setMaxMs(ms);
    game::livescount = kLives;

    int lastLives = kLives, lastScore = 0, levels = 0, lastLevel = 0;
    long memoryAtStart = 0, heapAtStart = 0;
    host.setSink([&](std::string_view record) {
        if (record.rfind("frame ", 0) != 0 || record.find(" at=sleep:150 ") == std::string_view::npos)
            return;
        ++ticks;
        const int flags[] = {game::oben, game::unten, game::links, game::rechts};
        int set = 0;
        for (int f : flags) {
            if (f != 0 && f != 1) broken("a direction flag other than 0 or 1");
            set += f;
        }
        if (set != 1) broken("not exactly one direction flag set");
        if (game::imbacount < 0 || game::imbacount > 50) broken("imbacount outside 0 to 50");
        if (game::livescount > lastLives) broken("livescount rose");
        if (game::highscore < lastScore) broken("highscore fell");
        if (!standable(game::xp, game::yp, 0)) broken("the player on a cell it may not stand on");
        const int ghosts[][2] = {{game::xg1, game::yg1}, {game::xg2, game::yg2},
                                 {game::xg3, game::yg3}, {game::xg4, game::yg4}};
        for (const auto& g : ghosts)
            if (!standable(g[0], g[1], 1)) broken("a ghost on a cell it may not stand on");
        lastLives = game::livescount;
        lastScore = game::highscore;
        if (game::levelcount != lastLevel) {
            ++levels;
            lastLevel = game::levelcount;
        }
        if (clearEvery > 0 && ticks % clearEvery == 0 && game::levelcount < 200) game::highscorecount = 2240;
        if (ticks == 100) {
            memoryAtStart = residentBytes();
            heapAtStart = heapBytes();
        }
    });

    const char* reason = "exit";
    try {
        game::main();
    } catch (const host::headless::RunEnded& ended) {
        reason = ended.reason;
    }
    const long memoryAtEnd = residentBytes();
    const long heapAtEnd = heapBytes();
    std::printf("soak: %" PRIu64 " ms of play (%s), %" PRIu64 " ticks, %d level(s), %d lives lost, score %d; "
                "after 100 ticks and at the end: heap %ld and %ld bytes, resident %ld and %ld kB\n",
                host.now(), reason, ticks, levels, kLives - game::livescount, game::highscore,
                heapAtStart, heapAtEnd, memoryAtStart / 1024, memoryAtEnd / 1024);
    if (std::string_view(reason) != "max-ms") {
        std::fprintf(stderr, "soak: the run ended early (%s)\n", reason);
        return 1;
    }
    if (heapAtEnd - heapAtStart >= kFlatBytes) {
        std::fprintf(stderr, "soak: the heap grew by %ld bytes\n", heapAtEnd - heapAtStart);
        return 1;
    }
    return 0;
}
