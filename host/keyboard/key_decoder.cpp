#include "host/keyboard/key_decoder.h"

#include <algorithm>
#include <vector>

#include "device/console_keys.h"

namespace host::keyboard {

namespace {

namespace keys = device::keys;
using keys::kEsc;

// Longer than any key sequence a terminal sends; a "sequence" that goes on
// past this is an Esc followed by ordinary bytes.
constexpr std::size_t kLongestSequence = 32;

// The extended keys, as a Windows console gives them: prefix, scan code.
struct Pair {
    unsigned char prefix, code;
};
constexpr Pair extended(unsigned char code) { return {keys::kExtended, code}; }
constexpr Pair kUp = extended(keys::kUp), kDown = extended(keys::kDown);
constexpr Pair kLeft = extended(keys::kLeft), kRight = extended(keys::kRight);
constexpr Pair kHome = extended(keys::kHome), kEnd = extended(keys::kEnd);
constexpr Pair kPageUp = extended(keys::kPageUp), kPageDown = extended(keys::kPageDown);
constexpr Pair kInsert = extended(keys::kInsert), kDelete = extended(keys::kDelete);
constexpr Pair kF11 = extended(keys::kF11), kF12 = extended(keys::kF12);
constexpr Pair kShiftTab{keys::kFunction, keys::kShiftTab};
constexpr Pair functionKey(int n) {  // F1 to F10
    return {keys::kFunction, static_cast<unsigned char>(keys::kF1 + n - 1)};
}

DecodedKey two(std::size_t used, Pair p) {
    DecodedKey k;
    k.used = used;
    k.bytes[0] = p.prefix;
    k.bytes[1] = p.code;
    k.count = 2;
    return k;
}

DecodedKey one(std::size_t used, unsigned char b) {
    DecodedKey k;
    k.used = used;
    k.bytes[0] = b;
    k.count = 1;
    return k;
}

// A sequence of a key the console has no bytes for: taken, nothing given.
DecodedKey nothing(std::size_t used) {
    DecodedKey k;
    k.used = used;
    return k;
}

// The Esc key by itself; what follows it is decoded afresh.
DecodedKey escape() { return one(1, kEsc); }

DecodedKey incomplete(std::size_t have, bool timedOut) {
    if (timedOut || have >= kLongestSequence) return escape();
    return {};
}

bool isParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Letters shared by "ESC [ x" and "ESC O x": arrows, Home, End, F1 to F4.
// Modifiers (Shift, Ctrl, Alt given as parameters) are ignored, so a key held
// with one of them still acts as the key itself.
std::optional<Pair> cursorLetter(unsigned char f) {
    switch (f) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return functionKey(1);
    case 'Q': return functionKey(2);
    case 'R': return functionKey(3);
    case 'S': return functionKey(4);
    default: return std::nullopt;
    }
}

// "ESC [ n ~": the editing keys and function keys of vt220-style terminals.
std::optional<Pair> tildeKey(int n) {
    switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11);
    case 23: return kF11;
    case 24: return kF12;
    default: return std::nullopt;
    }
}

DecodedKey controlSequence(std::span<const unsigned char> in, bool timedOut) {
    const std::size_t n = in.size();
    std::size_t i = 2;

    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (i < n && in[i] == '[') {
        if (n < 4) return incomplete(n, timedOut);
        const unsigned char f = in[3];
        if (f >= 'A' && f <= 'E') return two(4, functionKey(f - 'A' + 1));
        return isFinal(f) ? nothing(4) : escape();
    }

    const std::size_t paramsBegin = i;
    while (i < n && isParameter(in[i])) ++i;
    const std::size_t paramsEnd = i;
    while (i < n && isIntermediate(in[i])) ++i;
    if (i >= n) return incomplete(n, timedOut);
    if (i >= kLongestSequence || !isFinal(in[i])) return escape();
    const std::size_t used = i + 1;
    const unsigned char f = in[i];

    // Private parameters (mouse reports, terminal replies) and intermediate
    // bytes mark sequences that are no key of a console keyboard.
    if (paramsEnd > paramsBegin && in[paramsBegin] >= '<') return nothing(used);
    if (i > paramsEnd) return nothing(used);

    // The first parameter, saturated: no key has a number past kNoKey, and
    // a longer run of digits must neither overflow nor wrap round to a key.
    constexpr int kNoKey = 1000;
    int first = 0;
    for (std::size_t p = paramsBegin; p < paramsEnd && in[p] >= '0' && in[p] <= '9'; ++p)
        first = std::min(kNoKey, first * 10 + (in[p] - '0'));

    if (f == '~') {
        if (auto key = tildeKey(first)) return two(used, *key);
        return nothing(used);
    }
    if (f == 'Z') return two(used, kShiftTab);
    if (auto key = cursorLetter(f)) return two(used, *key);
    return nothing(used);
}

// "ESC O x": cursor keys in application mode, F1 to F4, and the numeric
// keypad in application mode, which gives what its keys are labelled with.
DecodedKey singleShift(std::span<const unsigned char> in, bool timedOut) {
    const std::size_t n = in.size();
    std::size_t i = 2;
    while (i < n && isParameter(in[i])) ++i;  // old xterm modifier forms
    if (i >= n) return incomplete(n, timedOut);
    if (i >= kLongestSequence || !isFinal(in[i])) return escape();
    const std::size_t used = i + 1;
    const unsigned char f = in[i];

    if (auto key = cursorLetter(f)) return two(used, *key);
    if (f >= 'p' && f <= 'y') return one(used, static_cast<unsigned char>('0' + (f - 'p')));
    switch (f) {
    case 'M': return one(used, keys::kEnter);
    case 'X': return one(used, '=');
    case 'j': return one(used, '*');
    case 'k': return one(used, '+');
    case 'l': return one(used, ',');
    case 'm': return one(used, '-');
    case 'n': return one(used, '.');
    case 'o': return one(used, '/');
    default: return nothing(used);
    }
}

}  // namespace

DecodedKey decodeKey(std::span<const unsigned char> in, bool timedOut) {
    if (in.empty()) return {};
    const unsigned char b = in[0];
    if (b != kEsc) {
        switch (b) {
        case 10: return one(1, keys::kEnter);       // Enter, from a terminal that sends LF
        case 127: return one(1, keys::kBackspace);  // Backspace, as most terminals send it
        // Ctrl-@, as a Windows console gives it.
        case 0: return two(1, {keys::kFunction, keys::kCtrlAt});
        default: return one(1, b);
        }
    }
    if (in.size() == 1) return incomplete(1, timedOut);
    switch (in[1]) {
    case '[': return controlSequence(in, timedOut);
    case 'O': return singleShift(in, timedOut);
    default: return escape();  // Esc, then another key (or Alt held with it)
    }
}

void KeyQueue::feed(std::span<const unsigned char> bytes, std::int64_t now) {
    if (bytes.empty()) return;
    raw_.insert(raw_.end(), bytes.begin(), bytes.end());
    lastArrival_ = now;
}

void KeyQueue::settle(std::int64_t now) {
    const bool timedOut = now - lastArrival_ >= kEscapeDelayMs;
    std::vector<unsigned char> buffer;
    while (!raw_.empty()) {
        buffer.assign(raw_.begin(),
                      raw_.begin() + static_cast<std::ptrdiff_t>(
                                         std::min(raw_.size(), kLongestSequence)));
        const DecodedKey k = decodeKey(buffer, timedOut);
        if (k.used == 0) break;
        ready_.insert(ready_.end(), k.bytes, k.bytes + k.count);
        raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(k.used));
    }
}

std::optional<std::int64_t> KeyQueue::deadline() const {
    if (raw_.empty()) return std::nullopt;
    return lastArrival_ + kEscapeDelayMs;
}

}  // namespace host::keyboard
