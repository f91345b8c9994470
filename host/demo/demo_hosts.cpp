#include "host/demo/demo_hosts.h"

#include <algorithm>

#include "device/console_keys.h"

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

void RecordingHost::present(const device::ConsoleModel& device) {
    inner_.present(device);
    last_ = Last::shown;
}

void RecordingHost::starting(std::optional<unsigned long> ms) { busy_ = Busy{clock_.now(), clockNow_(), ms}; }

void RecordingHost::passed(unsigned long ms) {
    busy_.reset();
    clock_.passed(ms);
    last_ = ms > 0 ? Last::timed : Last::keyRead;
}

void RecordingHost::pause(unsigned long ms) {
    starting(ms);
    inner_.pause(ms);
    passed(ms);
}

void RecordingHost::tone(unsigned long hz, unsigned long ms) {
    starting(ms);
    inner_.tone(hz, ms);
    passed(ms);
}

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
        last_ = Last::keyRead;
        return b;
    }
    const bool ready = inner_.keyWaiting();
    starting(std::nullopt);
    const Steady::time_point start = busy_->since;
    const int first = inner_.readKey(echoed);
    busy_.reset();
    const std::chrono::nanoseconds waited = ready ? std::chrono::nanoseconds(0) : clockNow_() - start;
    const std::uint64_t time = clock_.read(waited);
    last_ = Last::keyRead;

    unsigned char bytes[2] = {static_cast<unsigned char>(first), 0};
    std::size_t count = 1;
    // An extended key's second byte is waiting from the moment its prefix
    // is read, and stays waiting until the game reads it: stamped with the
    // prefix's time it is read by the same tick in a replay, and the line
    // can name the key.
    if ((first == device::keys::kExtended || first == device::keys::kFunction) && inner_.keyWaiting()) {
        held_ = static_cast<unsigned char>(inner_.readKey(false));
        bytes[count++] = *held_;
    }
    writer_.write(time, std::span<const unsigned char>(bytes, count));
    return first;
}

std::uint64_t RecordingHost::leftAt(bool returned) const {
    if (busy_) {
        const auto waited = std::chrono::ceil<std::chrono::milliseconds>(clockNow_() - busy_->since).count();
        const std::uint64_t passed = waited > 0 ? static_cast<std::uint64_t>(waited) : 0;
        if (!busy_->ms) return busy_->at + passed;
        return busy_->at + std::min<std::uint64_t>(passed, *busy_->ms > 0 ? *busy_->ms - 1 : 0);
    }
    if (!returned && last_ == Last::timed) return clock_.now() - 1;
    return clock_.now();
}

bool RecordingHost::end(bool returned) { return writer_.end(leftAt(returned)); }

// ---- Replay -------------------------------------------------------------------

void ReplayHost::dropTyped() {
    while (inner_.keyWaiting()) inner_.readKey(false);
}

void ReplayHost::waitUntil(std::uint64_t t) {
    // As long as the player did, in steps, so that what is typed meanwhile
    // is dropped as it comes.
    while (t > clock_.now()) {
        const std::uint64_t left = t - clock_.now();
        const unsigned long step = left > 60000 ? 60000ul : static_cast<unsigned long>(left);
        inner_.pause(step);
        clock_.passed(step);
        dropTyped();
    }
}

void ReplayHost::pause(unsigned long ms) {
    if (const auto end = keys_.cutShort(clock_.now(), ms)) {
        waitUntil(*end);
        ended();
    }
    FrontHost::pause(ms);
}

void ReplayHost::tone(unsigned long hz, unsigned long ms) {
    if (const auto end = keys_.cutShort(clock_.now(), ms)) {
        // The part of it the player heard.
        if (*end > clock_.now()) inner_.tone(hz, static_cast<unsigned long>(*end - clock_.now()));
        clock_.reach(*end);
        ended();
    }
    FrontHost::tone(hz, ms);
}

bool ReplayHost::keyWaiting() {
    dropTyped();
    return keys_.waiting(clock_.now());
}

int ReplayHost::readKey(bool) {
    dropTyped();
    const std::optional<std::uint64_t> next = keys_.nextTime();
    // The game waits for the key as long as the player did; for the end,
    // as long as the player waited before leaving.
    if (next || keys_.end()) waitUntil(next ? *next : *keys_.end());
    if (!next) ended();
    return keys_.take();
}

void ReplayHost::ended() {
    // The last screen stays until a key typed once the end is said.
    dropTyped();
    if (atEnd_) atEnd_();
    atEnd_ = nullptr;
    inner_.readKey(false);
    throw ReplayEnded{};
}

}  // namespace host::demo
