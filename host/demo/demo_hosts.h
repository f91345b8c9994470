// Hosts that stand in front of a program's own host (the terminal's) and
// pass everything through, keeping the game clock:
// - RecordingHost writes every key byte the game reads, stamped with the
//   game clock at the moment of the read, as a key script, and at the end
//   the moment the game was left, as its end mark;
// - ReplayHost gives the game the keys of a key script instead of the
//   keyboard's, each once the game clock reaches its time, waiting in real
//   time for it where the game waits for a key, and stops where the script
//   ends, as the runner does;
// - CastHost draws every present as a cast, at the time the host behind it
//   tells (the runner's virtual clock).
// They know nothing of the game, nor of terminals.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "host/demo/cast_recorder.h"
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

    void present(const device::ConsoleModel& device) override;
    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;
    bool keyWaiting() override;
    int readKey(bool echoed) override;

    // Called once the game has been left: its entry point returned
    // (returned), or a signal ends the program, answered while the game was
    // inside this host (in a pause, a tone, a key wait, showing the device);
    // returns the game time it was left at, as the end mark gives it: the
    // runner then stops where the player stopped, its last frame the screen
    // they saw. A pause or tone under way counts the part of it that passed,
    // short of its end (the game had not gone on); a key wait, all it
    // waited. Left after a pause or tone, before the next screen was shown,
    // it is a millisecond before that pause's end, so that the runner shows
    // the screen of that pause last, as the player saw it.
    std::uint64_t leftAt(bool returned) const;

    // Called once the game has been left; writes the end mark at
    // leftAt(returned) and closes the recording. False when it could not
    // be written (or an earlier line could not).
    bool end(bool returned);

private:
    // What the game did last, for leftAt.
    enum class Last { nothing, shown, timed, keyRead };
    // A pause, tone or key wait under way in the host behind: when it
    // began, on the game clock and the monotonic one, and its length
    // (none: a key wait).
    struct Busy {
        std::uint64_t at;
        std::chrono::steady_clock::time_point since;
        std::optional<unsigned long> ms;
    };
    void starting(std::optional<unsigned long> ms);  // a wait of ms (none: a key wait) begins
    void passed(unsigned long ms);                   // a pause or tone of ms is over

    script::KeyScriptWriter& writer_;
    Now clockNow_;
    // The second byte of an extended key, taken with its prefix and written
    // on the prefix's line; the game reads it next.
    std::optional<unsigned char> held_;
    std::optional<Busy> busy_;
    Last last_ = Last::nothing;
};

// Thrown by the replay host once the recording is over and the player has
// pressed a key: the program ends there, as after the game.
struct ReplayEnded {};

class ReplayHost final : public FrontHost {
public:
    // atEnd is called once, where the recording ends: at its end mark, or
    // when the game waits for a key and the script has none left (an older
    // script without the mark). The last screen then stays, the keyboard's
    // next key ends the replay (ReplayEnded), Ctrl-C the program.
    ReplayHost(device::Host& inner, script::ScriptedKeys keys, std::function<void()> atEnd)
        : FrontHost(inner), keys_(std::move(keys)), atEnd_(std::move(atEnd)) {}

    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;
    bool keyWaiting() override;
    int readKey(bool echoed) override;

private:
    // The keyboard plays no part: what is typed is read and dropped, so
    // that it does not pile up (Ctrl-C is a signal, and still ends the game).
    void dropTyped();
    // Waits in real time until the game clock reaches t.
    void waitUntil(std::uint64_t t);
    [[noreturn]] void ended();

    script::ScriptedKeys keys_;
    std::function<void()> atEnd_;
};

class CastHost final : public FrontHost {
public:
    // The time of the host behind, in milliseconds (the runner's clock).
    using Now = std::function<std::uint64_t()>;

    CastHost(device::Host& inner, CastRecorder& cast, Now now)
        : FrontHost(inner), cast_(cast), now_(std::move(now)) {}

    void present(const device::ConsoleModel& device) override {
        cast_.present(device, now_());
        inner_.present(device);
    }
    bool keyWaiting() override { return inner_.keyWaiting(); }
    int readKey(bool echoed) override { return inner_.readKey(echoed); }

private:
    CastRecorder& cast_;
    Now now_;
};

}  // namespace host::demo
