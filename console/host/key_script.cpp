/*
 * Turns script text into timed bytes, line by line: the comment is cut off, the first word is read
 * as the time, and every further word goes through parseToken(), which appends one or two events
 * at that time. The first bad line stops the parse; events appended before it stay in the caller's
 * vector.
 */
#include "console/host/key_script.h"

#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>

namespace ic::host {
namespace {

struct Name {
    const char* name;
    unsigned char bytes[2];
    // How many of bytes count; the second is filler when this is 1.
    int count;
};

// Arrow keys arrive as a Windows console gives them: 224, then the code.
const Name kNames[] = {
    {"up", {224, 72}, 2},   {"down", {224, 80}, 2}, {"left", {224, 75}, 2},
    {"right", {224, 77}, 2}, {"enter", {13, 0}, 1}, {"esc", {27, 0}, 1},
    {"space", {32, 0}, 1},
};

// Needed beside from_chars, which stops quietly at the first character it cannot use: "12x" would
// otherwise pass as 12. Empty text is refused too.
bool allDigits(std::string_view s, int base) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = base == 10 ? (c >= '0' && c <= '9')
                                   : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                                      (c >= 'A' && c <= 'F'));
        if (!ok) return false;
    }
    return true;
}

// One token: appends its bytes, or explains why it is none.
bool parseToken(std::string_view tok, std::uint64_t time, std::vector<KeyEvent>& out,
                std::string& why) {
    for (const Name& n : kNames) {
        if (tok == n.name) {
            // Both bytes of an arrow share one time, so "100 up 65" gives 224, 72, 65, all at 100;
            // sorting by time must be stable to keep them together.
            for (int i = 0; i < n.count; ++i) out.push_back({time, n.bytes[i]});
            return true;
        }
    }
    int base = 10;
    std::string_view digits = tok;
    // from_chars takes no 0x prefix, so it is cut off: "0x4B" becomes "4B" in base 16, 75. A bare
    // "0x" stays decimal and fails on the x.
    if (tok.size() > 2 && tok[0] == '0' && (tok[1] == 'x' || tok[1] == 'X')) {
        base = 16;
        digits = tok.substr(2);
    }
    unsigned value = 0;
    // A number too big for unsigned fails through ec, one from 256 up through the range test.
    if (!allDigits(digits, base) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base).ec !=
            std::errc() ||
        value > 255) {
        why = "'" + std::string(tok) +
              "' is not a key: give a byte 0 to 255 (decimal or 0x hex) or one of "
              "up, down, left, right, enter, esc, space";
        return false;
    }
    out.push_back({time, static_cast<unsigned char>(value)});
    return true;
}

}  // namespace

bool parseKeyScript(std::istream& in, std::vector<KeyEvent>& events, std::string& error) {
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string timeText;
        if (!(words >> timeText)) continue;  // blank or comment only

        std::uint64_t time = 0;
        const auto [end, ec] =
            std::from_chars(timeText.data(), timeText.data() + timeText.size(), time);
        if (!allDigits(timeText, 10) || ec != std::errc() ||
            end != timeText.data() + timeText.size()) {
            error = "line " + std::to_string(number) + ": '" + timeText +
                    "' is not a time: give whole milliseconds, 0 or more";
            return false;
        }
        std::string tok;
        int tokens = 0;
        std::string why;
        while (words >> tok) {
            ++tokens;
            if (!parseToken(tok, time, events, why)) {
                error = "line " + std::to_string(number) + ": " + why;
                return false;
            }
        }
        if (tokens == 0) {
            error = "line " + std::to_string(number) + ": no key after the time " + timeText;
            return false;
        }
    }
    // getline ends the loop alike at the end of the text and on a read error; only bad() tells
    // them apart.
    if (in.bad()) {
        error = "the key script could not be read";
        return false;
    }
    return true;
}

}  // namespace ic::host
