#include "host/demo/demo_hosts.h"

namespace host::demo {

using Steady = std::chrono::steady_clock;

void FrontHost::pause(unsigned long ms) {
    inner_.pause(ms);
    clock_.passed(ms);
}

void FrontHost::tone(unsigned long hz, unsigned long ms) {
    inner_.tone(hz, ms);
    clock_.passed(ms);
}

// ---- Recording ----------------------------------------------------------------

bool RecordingHost::keyWaiting() {
    const bool typed = inner_.keyWaiting();  // also lets the host answer signals
    if (held_) return true;
    if (!typed) clock_.sawNoKey();
    return typed;
}

int RecordingHost::readKey(bool echoed) {
    if (held_) {
        const unsigned char b = *held_;
        held_.reset();
        return b;
    }
    const bool ready = inner_.keyWaiting();
    const Steady::time_point start = clockNow_();
    const int first = inner_.readKey(echoed);
    const std::chrono::nanoseconds waited =
        ready ? std::chrono::nanoseconds(0) : clockNow_() - start;
    const std::uint64_t time = clock_.read(waited);

    unsigned char bytes[2] = {static_cast<unsigned char>(first), 0};
    std::size_t count = 1;
    // An extended key's second byte is waiting from the moment its prefix
    // is read, and stays waiting until the game reads it: stamped with the
    // prefix's time it is read by the same tick in a replay, and the line
    // can name the key.
    if ((first == 224 || first == 0) && inner_.keyWaiting()) {
        held_ = static_cast<unsigned char>(inner_.readKey(false));
        bytes[count++] = *held_;
    }
    writer_.write(time, std::span<const unsigned char>(bytes, count));
    return first;
}

// ---- Replay -------------------------------------------------------------------

void ReplayHost::dropTyped() {
    while (inner_.keyWaiting()) inner_.readKey(false);
}

bool ReplayHost::keyWaiting() {
    dropTyped();
    return keys_.waiting(clock_.now());
}

int ReplayHost::readKey(bool) {
    dropTyped();
    const std::optional<std::uint64_t> next = keys_.nextTime();
    if (!next) waitForGood();
    // The game waits for the key as long as the player did.
    while (*next > clock_.now()) {
        const std::uint64_t left = *next - clock_.now();
        const unsigned long step = left > 60000 ? 60000ul : static_cast<unsigned long>(left);
        inner_.pause(step);
        clock_.passed(step);
        dropTyped();
    }
    return keys_.take();
}

void ReplayHost::waitForGood() {
    if (atEnd_) atEnd_();
    for (;;) {
        inner_.pause(1000);  // the host keeps answering signals and resizes
        dropTyped();
    }
}

}  // namespace host::demo
