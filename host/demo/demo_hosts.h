// Hosts that stand in front of a program's own host (the terminal's) and
// pass everything through, keeping the game clock:
// - RecordingHost writes every key byte the game reads, stamped with the
//   game clock at the moment of the read, as a key script;
// - ReplayHost gives the game the keys of a key script instead of the
//   keyboard's, each once the game clock reaches its time, waiting in real
//   time for it where the game waits for a key.
// They know nothing of the game, nor of terminals.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "host/script/game_clock.h"
#include "host/script/key_script_writer.h"
#include "host/script/scripted_keys.h"
#include "device/host.h"

namespace host::demo {

// What both have in common: a host in front of another, through which
// showing the device, pauses and tones pass, the game clock counting the
// pauses and tones. Key waits are each front's own.
class FrontHost : public device::Host {
public:
    explicit FrontHost(device::Host& inner) : inner_(inner) {}

    void present(const device::ConsoleModel& device) override { inner_.present(device); }
    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;

    std::uint64_t now() const { return clock_.now(); }

protected:
    device::Host& inner_;
    script::GameClock clock_;
};

class RecordingHost final : public FrontHost {
public:
    // The monotonic clock that times key waits; tests give their own.
    using Now = std::chrono::steady_clock::time_point (*)();

    RecordingHost(device::Host& inner, script::KeyScriptWriter& writer, Now now = &std::chrono::steady_clock::now)
        : FrontHost(inner), writer_(writer), clockNow_(now) {}

    bool keyWaiting() override;
    int readKey(bool echoed) override;

private:
    script::KeyScriptWriter& writer_;
    Now clockNow_;
    // The second byte of an extended key, taken with its prefix and written
    // on the prefix's line; the game reads it next.
    std::optional<unsigned char> held_;
};

class ReplayHost final : public FrontHost {
public:
    // atEnd is called once, when the game waits for a key and the script
    // has none left; the game then waits for good, as in the runner.
    ReplayHost(device::Host& inner, script::ScriptedKeys keys, std::function<void()> atEnd)
        : FrontHost(inner), keys_(std::move(keys)), atEnd_(std::move(atEnd)) {}

    bool keyWaiting() override;
    int readKey(bool echoed) override;

private:
    // The keyboard plays no part: what is typed is read and dropped, so
    // that it does not pile up (Ctrl-C is a signal, and still ends the game).
    void dropTyped();
    [[noreturn]] void waitForGood();

    script::ScriptedKeys keys_;
    std::function<void()> atEnd_;
};

}  // namespace host::demo
