// The headless host: the console device never shown, keys from a script
// with virtual arrival times, and a virtual clock that only pauses, tones
// and key waits move. It prints what happens as a stream of records (title,
// beep, frame, end) for tests and for gobbla-headless. Linking its object
// library gives a program this host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host/host.h"
#include "console/host/key_script.h"

namespace ic::host {

enum class Frames { all, end, none };

// Thrown by the headless host when the run cannot or must not go on: a key
// read with no key left in the script ("blocked"), or a pause or tone that
// carried the clock past the limit ("max-ms"). The runner catches it.
struct RunEnded {
    const char* reason;
};

class HeadlessHost final : public Host {
public:
    HeadlessHost();

    // Set-up, before the run (and between runs in tests): no keys, the
    // clock at 0, nothing presented yet.
    void reset();
    void setKeys(std::vector<KeyEvent> keys);  // any order; delivered by time
    // Adds one byte during a run, after every byte of its time or earlier;
    // lets a test steer from what it sees.
    void addKey(KeyEvent key);
    void setFrames(Frames f) { frames_ = f; }
    void setMaxMs(std::optional<std::uint64_t> ms) { maxMs_ = ms; }
    // Where records go; standard output unless set.
    void setSink(std::function<void(std::string_view)> sink);
    // Also told of every present, at the clock's time then (for --cast).
    void setPresentWatcher(std::function<void(const ConsoleModel&, std::uint64_t)> watcher) {
        watcher_ = std::move(watcher);
    }

    std::uint64_t now() const { return clock_; }
    std::size_t keysLeft() const { return keys_.size() - next_; }

    // Records. A frame shows the device as last presented; endRun prints
    // the last frame first under Frames::end.
    void frame(std::string_view at);
    void endRun(std::string_view reason, std::optional<int> code);

    // Runs the program's entry point to its end and closes the record
    // stream: the last frame and the end record, with the entry point's
    // result, or the reason the run was ended (no key left, past max-ms).
    void play(int (*entry)());

    void present(const ConsoleModel& device) override;
    bool keyWaiting() override;
    int readKey(bool echoed) override;
    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;

private:
    void emit(std::string_view text);
    void advance(unsigned long ms);

    const ConsoleModel* device_ = nullptr;  // as last presented
    std::string title_;                     // the title last recorded
    std::vector<KeyEvent> keys_;
    std::size_t next_ = 0;
    std::uint64_t clock_ = 0;
    Frames frames_ = Frames::all;
    std::optional<std::uint64_t> maxMs_;
    std::function<void(std::string_view)> sink_;
    std::function<void(const ConsoleModel&, std::uint64_t)> watcher_;
    std::string lastFrame_;
};

// The headless host of a program that runs on it; current() returns it.
HeadlessHost& headless();

}  // namespace ic::host
