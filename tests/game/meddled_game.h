// A whole game played in this process on the headless host, for the few
// tests that must set the game state at some moment of a real game:
// gobbla-headless sets it only before the start, and every other whole game
// goes through it.
#pragma once

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/game/game_fixture.h"
#include "programs/headless/play.h"
#include "tests/support/headless_host.h"

namespace game {

// Runs the entry point on the script (bytes of one time in script order,
// as the runner delivers them), recording every frame. meddle sees the
// point of each frame as it is recorded (before its pause moves the clock,
// that is between two ticks for "sleep:150") and may set the game state or
// throw host::headless::RunEnded to stop; it is also told the byte the next key
// read takes (0 when none waits). The run ends as the runner's does.
inline support::Run playMeddling(const std::string& script, std::uint64_t maxMs,
                                 const std::function<void(std::string_view at, unsigned char next)>& meddle) {
    std::vector<host::script::KeyEvent> keys;
    std::istringstream in(script);
    std::string error;
    EXPECT_TRUE(host::script::parseKeyScript(in, keys, error)) << error;
    std::vector<host::script::KeyEvent> delivered = keys;
    std::stable_sort(delivered.begin(), delivered.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    support::Run run;
    auto& host = support::headlessHost();
    device::consoleDevice().setOutputMode(device::kProcessedOutput);  // as construction leaves it
    host.setFrames(host::headless::Frames::all);
    host.setKeys(keys);
    host.setMaxMs(maxMs);
    host.setSink([&](std::string_view rec) {
        run.out += rec;
        if (rec.rfind("frame ", 0) != 0) return;
        const auto from = rec.find(" at=") + 4;
        unsigned char next = 0;
        if (host.keysLeft() > 0) {
            const auto& k = delivered[delivered.size() - host.keysLeft()];
            if (k.time <= host.now()) next = k.byte;
        }
        meddle(rec.substr(from, rec.find(' ', from) - from), next);
    });
    programs::headless::play(host, game::main);
    support::parseRecords(run.out, run);
    return run;
}

}  // namespace game
