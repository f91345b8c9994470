// The headless host: the console device never shown, keys from a script
// with virtual arrival times, and a virtual clock that only pauses, tones
// and key waits move. It prints what happens as a stream of records (title,
// beep, frame, end) for tests and for gobbla-headless. Keys and the clock
// are the one key-timing engine of host/script, which replays share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/host.h"
#include "host/script/game_clock.h"
#include "host/script/key_script.h"
#include "host/script/scripted_keys.h"

namespace host::headless {

enum class Frames { all, end, none };

// Thrown by the headless host when the run cannot or must not go on: a key
// read with no key left in the script ("blocked"), the script's end mark
// reached ("end-mark": a pause or tone that would carry the clock past it,
// or a key wait with no key before it; the clock stops at the mark), or a
// pause or tone that carried the clock past the limit ("max-ms"). The
// runner catches it.
struct RunEnded {
    const char* reason;
};

class HeadlessHost final : public device::Host {
public:
    HeadlessHost();

    // Set-up, before the run (and between runs in tests): no keys, the
    // clock at 0, nothing presented yet.
    void reset();
    // Any order; delivered by time. end: the script's end mark, if any.
    void setKeys(std::vector<script::KeyEvent> keys, std::optional<std::uint64_t> end = {});
    // Adds one byte during a run, after every byte of its time or earlier;
    // lets a test steer from what it sees.
    void addKey(script::KeyEvent key) { keys_.add(key); }
    void setFrames(Frames f) { frames_ = f; }
    void setMaxMs(std::optional<std::uint64_t> ms) { maxMs_ = ms; }
    // Where records go; standard output unless set.
    void setSink(std::function<void(std::string_view)> sink);

    std::uint64_t now() const { return clock_.now(); }
    std::size_t keysLeft() const { return keys_.left(); }

    // Records. A frame shows the device as last presented; endRun prints
    // the last frame first under Frames::end.
    void frame(std::string_view at);
    void endRun(std::string_view reason, std::optional<int> code);

    // Called by the program when the entry point has returned code, and
    // the device was presented once more: the last frame (at=end) and the
    // end record.
    void exited(int code);

    void present(const device::ConsoleModel& device) override;
    bool keyWaiting() override;
    int readKey(bool echoed) override;
    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;

private:
    void emit(std::string_view text);
    void advance(unsigned long ms);

    const device::ConsoleModel* device_ = nullptr;  // as last presented
    std::string title_;                             // the title last recorded
    script::ScriptedKeys keys_;
    script::GameClock clock_;
    Frames frames_ = Frames::all;
    std::optional<std::uint64_t> maxMs_;
    std::function<void(std::string_view)> sink_;
    std::string lastFrame_;
};

}  // namespace host::headless
