// A fresh game for every unit test: each global of the game back at its
// initial value, a fresh console, and the random numbers from the start.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/console_device.h"
#include "host/headless/headless_host.h"
#include "console/platform.h"
#include "game/gobbla.h"
#include "tests/support/cell.h"
#include "tests/support/device_text.h"
#include "tests/support/headless_run.h"
#include "tests/support/headless_host.h"

namespace game {

// Every global back at its initial value, from the list that defines them.
inline void resetGameState() {
#define GAMETEST_RESET_STATE(type, name, initial) game::name = initial;
#define GAMETEST_RESET_TABLE(type, name, length) std::memset(game::name, 0, sizeof game::name);
    GOBBLA_GAME_STATE(GAMETEST_RESET_STATE)
    GOBBLA_GAME_TABLES(GAMETEST_RESET_TABLE)
#undef GAMETEST_RESET_STATE
#undef GAMETEST_RESET_TABLE
}

// The four power pellets stand on (2,4), (27,4), (2,21) and (27,21).
inline bool isPellet(int x, int y) { return (x == 2 || x == 27) && (y == 4 || y == 21); }

// What level setup does to the dot table: every dot back.
inline void fillDots() {
    for (int i = 1; i < game::kDotKeys; ++i) game::punktefeld[i] = 1;
}

inline const device::ConsoleModel& screen() { return device::consoleDevice(); }
inline unsigned char chAt(int x, int y) { return screen().cell(x, y).ch; }
inline int attrAt(int x, int y) { return screen().cell(x, y).attr; }

using support::Cell;
using support::cellsAt;

// Text as written in the rules (UTF-8, with the full block, the smileys and
// the dot) turned into the code page 437 bytes the console holds.
inline std::string cp437(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        if (utf8.compare(i, 3, "\u2588") == 0) { out += '\xDB'; i += 3; }
        else if (utf8.compare(i, 3, "\u263A") == 0) { out += '\x01'; i += 3; }
        else if (utf8.compare(i, 3, "\u263B") == 0) { out += '\x02'; i += 3; }
        else { out += utf8[i]; ++i; }
    }
    return out;
}

// The records the headless host writes (beeps, frames), kept for the test
// instead of going to standard output.
inline std::string& records() {
    static std::string r;
    return r;
}

// The records so far, read as the runner's would be: an end record is
// added, as the run stops here.
inline support::Run recorded() {
    support::Run run;
    run.out = records() + "end t=" + std::to_string(support::headlessHost().now()) + " reason=blocked\n";
    support::parseRecords(run.out, run);
    return run;
}

class GameTest : public ::testing::Test {
protected:
    // Key bytes waiting from the start, read in this order.
    static void keys(const std::vector<unsigned char>& bytes) {
        std::vector<host::script::KeyEvent> events;
        for (unsigned char b : bytes) events.push_back({0, b});
        support::headlessHost().setKeys(events);
    }

    void SetUp() override {
        // Also pulls in the console object, which puts std::cout on the
        // console.
        ASSERT_NE(ic::con, nullptr);
        resetGameState();
        device::consoleDevice() = device::ConsoleModel();
        auto& host = support::headlessHost();
        host.reset();
        host.setFrames(host::headless::Frames::none);
        host.setMaxMs(std::nullopt);
        records().clear();
        host.setSink([](std::string_view text) { records().append(text); });
        device::resetRand();
    }
};

}  // namespace game
