/*
 * Runs a program against a virtual clock and scripted keys, turning what it does into text records
 * handed to one sink. Presenting only remembers the device and reports a changed title; the screen
 * itself is written when the program pauses or waits for a key. Pauses and tones advance the clock
 * by their length, key reads move it to the next key's time. A run that must stop early leaves by
 * a thrown RunEnded, so the catcher has to call endRun itself.
 */
#include "host/headless/headless_host.h"

#include <cstdio>

#include "device/cp437.h"

namespace host::headless {

HeadlessHost::HeadlessHost() {
    sink_ = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
}

// The frame mode, the time limit and the sink survive a reset.
void HeadlessHost::reset() {
    device_ = nullptr;
    title_.clear();
    keys_ = script::ScriptedKeys();
    clock_ = script::GameClock();
    lastFrame_.clear();
}

void HeadlessHost::setKeys(std::vector<script::KeyEvent> keys, std::optional<std::uint64_t> end) {
    keys_ = script::ScriptedKeys(std::move(keys), end);
}

void HeadlessHost::setSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

void HeadlessHost::emit(std::string_view text) { sink_(text); }

void HeadlessHost::frame(std::string_view at) {
    if (frames_ == Frames::none || !device_) return;
    const device::ConsoleModel& model = *device_;
    const int w = model.bufferWidth();
    const int h = model.bufferHeight();
    std::string out = "frame t=" + std::to_string(clock_.now()) + " at=" + std::string(at) +
                      " size=" + std::to_string(w) + "x" + std::to_string(h) +
                      " cursor=" + std::to_string(model.cursorX()) + "," +
                      std::to_string(model.cursorY()) + "\n";
    // Room for the worst case: three UTF-8 bytes and two hex digits a cell, two newlines a row, so
    // 80x25 reserves 25 * 402 = 10050 bytes.
    out.reserve(out.size() + static_cast<std::size_t>(h) * (static_cast<std::size_t>(w) * 5 + 2));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) device::appendUtf8(out, device::cp437Shown(model.cell(x, y).ch));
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
    // Each frame replaces the one held before it, so only the latest reaches endRun.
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
    std::string out = "end t=" + std::to_string(clock_.now()) + " reason=" + std::string(reason);
    if (code) out += " code=" + std::to_string(*code);
    out += '\n';
    emit(out);
}

void HeadlessHost::present(const device::ConsoleModel& device) {
    // Kept by address, not copied: the device must outlive later frames, which read its state at
    // that moment.
    device_ = &device;
    if (device.title() == title_) return;
    title_ = device.title();
    std::string out = "title ";
    for (unsigned char c : title_) device::appendUtf8(out, device::cp437Shown(c));
    out += '\n';
    emit(out);
}

bool HeadlessHost::keyWaiting() { return keys_.waiting(clock_.now()); }

int HeadlessHost::readKey(bool echoed) {
    // Taken before the clock moves, so its t is when the wait began.
    frame(echoed ? "getche" : "getch");
    const std::optional<std::uint64_t> next = keys_.nextTime();
    if (!next && keys_.end()) {
        // The player left while the game waited.
        clock_.reach(*keys_.end());
        throw RunEnded{"end-mark"};
    }
    if (!next) throw RunEnded{"blocked"};
    // Waiting for a key moves the clock to its arrival.
    clock_.reach(*next);
    return keys_.take();
}

// With the clock at 100, a pause of 50 and a mark at 120, a limit of 110 ends the run as max-ms
// with the clock at 150; a limit of 120 lets the mark win.
void HeadlessHost::advance(unsigned long ms) {
    // The end mark first, unless the limit comes before it.
    if (const auto end = keys_.cutShort(clock_.now(), ms); end && !(maxMs_ && *maxMs_ < *end)) {
        clock_.reach(*end);
        throw RunEnded{"end-mark"};
    }
    clock_.passed(ms);
    if (maxMs_ && clock_.now() > *maxMs_) throw RunEnded{"max-ms"};
}

void HeadlessHost::pause(unsigned long ms) {
    frame("sleep:" + std::to_string(ms));
    advance(ms);
}

void HeadlessHost::tone(unsigned long hz, unsigned long ms) {
    // Written before the clock advances, so a tone cut short is still recorded, with its full
    // length.
    emit("beep t=" + std::to_string(clock_.now()) + " f=" + std::to_string(hz) +
         " d=" + std::to_string(ms) + "\n");
    advance(ms);
}

void HeadlessHost::exited(int code) {
    frame("end");
    endRun("exit", code);
}

}  // namespace host::headless
