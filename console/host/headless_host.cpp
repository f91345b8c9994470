/*
 * Runs a program against scripted keys and a clock that moves only by arithmetic, so a run never
 * really waits. play() calls the entry point; pauses, tones and key reads come back through the
 * host methods, which write records and move clock_. A run that cannot go on leaves by throwing
 * RunEnded through the entry point to play(), which still writes the end record. Frames draw on
 * the device pointer kept by present(), so one must come before the first frame.
 */
#include "console/host/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "console/console_device.h"
#include "console/cp437.h"

namespace ic::host {

HeadlessHost::HeadlessHost() {
    sink_ = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
}

// Frame mode, time limit, sink and watcher survive a reset; only the state of the run goes.
void HeadlessHost::reset() {
    device_ = nullptr;
    title_.clear();
    keys_.clear();
    next_ = 0;
    clock_ = 0;
    lastFrame_.clear();
}

void HeadlessHost::setKeys(std::vector<KeyEvent> keys) {
    // By time, and in script order within one time. Most scripts come in
    // order already: then no sort, and none of its scratch memory.
    const auto byTime = [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; };
    if (!std::is_sorted(keys.begin(), keys.end(), byTime))
        std::stable_sort(keys.begin(), keys.end(), byTime);
    keys_ = std::move(keys);
    next_ = 0;
}

// The search starts at next_, so a byte with a time already past still lands among the undelivered
// ones. With 10, 20, 30 left, a new 20 goes just before 30.
void HeadlessHost::addKey(KeyEvent key) {
    const auto at = std::upper_bound(
        keys_.begin() + static_cast<std::ptrdiff_t>(next_), keys_.end(), key,
        [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
    keys_.insert(at, key);
}

void HeadlessHost::setSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

void HeadlessHost::emit(std::string_view text) { sink_(text); }

void HeadlessHost::frame(std::string_view at) {
    if (frames_ == Frames::none || !device_) return;
    const ConsoleModel& model = *device_;
    const int w = model.bufferWidth();
    const int h = model.bufferHeight();
    std::string out = "frame t=" + std::to_string(clock_) + " at=" + std::string(at) +
                      " size=" + std::to_string(w) + "x" + std::to_string(h) +
                      " cursor=" + std::to_string(model.cursorX()) + "," +
                      std::to_string(model.cursorY()) + "\n";
    // Up to three UTF-8 bytes and two hex digits a cell, plus a newline for each of the row's two
    // lines.
    out.reserve(out.size() + static_cast<std::size_t>(h) * (static_cast<std::size_t>(w) * 5 + 2));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) appendUtf8(out, cp437Shown(model.cell(x, y).ch));
        out += '\n';
    }
    static const char kHex[] = "0123456789abcdef";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned a = model.cell(x, y).attr & 0xFFu;
            out += kHex[a >> 4];
            out += kHex[a & 0xF];
        }
        out += '\n';
    }
    // In end mode each frame replaces the one before; endRun() writes out the survivor.
    if (frames_ == Frames::end)
        lastFrame_ = std::move(out);
    else
        emit(out);
}

void HeadlessHost::endRun(std::string_view reason, std::optional<int> code) {
    if (frames_ == Frames::end && !lastFrame_.empty()) {
        emit(lastFrame_);
        lastFrame_.clear();
    }
    std::string out = "end t=" + std::to_string(clock_) + " reason=" + std::string(reason);
    if (code) out += " code=" + std::to_string(*code);
    out += '\n';
    emit(out);
}

void HeadlessHost::present(const ConsoleModel& device) {
    device_ = &device;
    // The watcher hears of every present, so it is called before the return for an unchanged
    // title.
    if (watcher_) watcher_(device, clock_);
    if (device.title() == title_) return;
    title_ = device.title();
    std::string out = "title ";
    for (unsigned char c : title_) appendUtf8(out, cp437Shown(c));
    out += '\n';
    emit(out);
}

bool HeadlessHost::keyWaiting() { return next_ < keys_.size() && keys_[next_].time <= clock_; }

int HeadlessHost::readKey(bool echoed) {
    // Recorded before the clock moves and before the throw: the frame carries the time the wait
    // began, and a blocked run still shows its last screen.
    frame(echoed ? "getche" : "getch");
    if (next_ >= keys_.size()) throw RunEnded{"blocked"};
    // Waiting for a key moves the clock to its arrival.
    clock_ = std::max(clock_, keys_[next_].time);
    return keys_[next_++].byte;
}

void HeadlessHost::advance(unsigned long ms) {
    // Saturates: the clock never wraps round to run backwards.
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    clock_ = ms > most - clock_ ? most : clock_ + ms;
    // Landing exactly on the limit goes on: with a limit of 1000 and the clock at 900, a pause of
    // 100 continues and 101 ends the run, its end record showing t=1001.
    if (maxMs_ && clock_ > *maxMs_) throw RunEnded{"max-ms"};
}

void HeadlessHost::pause(unsigned long ms) {
    frame("sleep:" + std::to_string(ms));
    advance(ms);
}

void HeadlessHost::tone(unsigned long hz, unsigned long ms) {
    emit("beep t=" + std::to_string(clock_) + " f=" + std::to_string(hz) +
         " d=" + std::to_string(ms) + "\n");
    advance(ms);
}

void HeadlessHost::play(int (*entry)()) {
    try {
        const int code = entry();
        // The entry point's last drawing, as a wait would show it.
        presentConsoleDevice();
        frame("end");
        endRun("exit", code);
    } catch (const RunEnded& ended) {
        // No frame marked "end" and no code here, since the entry point never returned.
        endRun(ended.reason, std::nullopt);
    }
}

HeadlessHost& headless() {
    static HeadlessHost instance;
    return instance;
}

Host& current() { return headless(); }

}  // namespace ic::host
