// The key-script reader accepts exactly the grammar in key_script.h, end
// mark and lines cut short included: its
// result is compared with a second, plain reading of that grammar written
// here (whole lines, strings compared as strings, no arithmetic that could
// saturate), for any text fed in pieces of any size. Refusals must name the
// same line, in a short message of printable bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/key_script.h"

namespace {

using host::script::KeyEvent;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_key_script: %s\n", what);
    std::abort();
}

bool allOf(std::string_view s, bool (*is)(char)) {
    for (char c : s)
        if (!is(c)) return false;
    return !s.empty();
}
bool isDec(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view withoutLeadingZeros(std::string_view s) {
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    return s;
}

// Digits (no sign, leading zeros allowed) no greater than most, compared as
// strings of equal length.
bool atMost(std::string_view digits, std::string_view most) {
    digits = withoutLeadingZeros(digits);
    return digits.size() < most.size() || (digits.size() == most.size() && digits <= most);
}

unsigned valueOf(std::string_view digits, int base) {
    unsigned v = 0;
    for (char c : withoutLeadingZeros(digits))
        v = v * static_cast<unsigned>(base) +
            static_cast<unsigned>(isDec(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    return v;
}

// The plain reading: events, or the number of the first bad line; a bad
// last line without its line end is left out as cut short instead.
struct Reading {
    std::vector<KeyEvent> events;
    std::optional<std::uint64_t> badLine;
    std::optional<std::uint64_t> cutLine;
    std::optional<std::uint64_t> end;        // the end mark's time
    std::optional<std::uint64_t> latestKey;  // the latest key time so far
};

Reading readPlainly(std::string_view text) {
    Reading r;
    std::uint64_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        const bool unended = lf == std::string_view::npos;
        const std::size_t lineStart = r.events.size();
        const auto bad = [&] {
            if (unended) {
                r.events.resize(lineStart);
                r.cutLine = number;
            } else {
                r.badLine = number;
            }
            return r;
        };
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> words;
        const std::string_view spaces(" \t\r\v\f");
        for (std::size_t at = 0;;) {
            const std::size_t from = line.find_first_not_of(spaces, at);
            if (from == std::string_view::npos) break;
            const std::size_t to = std::min(line.find_first_of(spaces, from), line.size());
            words.push_back(line.substr(from, to - from));
            at = to;
        }
        if (words.empty()) continue;
        if (!allOf(words[0], isDec) || !atMost(words[0], "1000000000000000") || words.size() < 2) return bad();
        const std::uint64_t time = std::stoull(std::string(withoutLeadingZeros(words[0])));
        if (words[1] == "end" && words.size() == 2) {
            if (r.end || (r.latestKey && *r.latestKey > time)) return bad();
            r.end = time;
            continue;
        }
        if (r.end && time > *r.end) return bad();
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string_view w = words[i];
            if (w == "up" || w == "down" || w == "left" || w == "right") {
                r.events.push_back({time, 224});
                r.events.push_back({time, w == "up" ? 72u : w == "down" ? 80u : w == "left" ? 75u : 77u});
            } else if (w == "enter" || w == "esc" || w == "space") {
                r.events.push_back({time, w == "enter" ? 13u : w == "esc" ? 27u : 32u});
            } else if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X') &&
                       allOf(w.substr(2), isHex) && withoutLeadingZeros(w.substr(2)).size() <= 2) {
                r.events.push_back({time, valueOf(w.substr(2), 16)});
            } else if (allOf(w, isDec) && atMost(w, "255")) {
                r.events.push_back({time, valueOf(w, 10)});
            } else {
                return bad();
            }
        }
        if (!r.latestKey || time > *r.latestKey) r.latestKey = time;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte gives the size of the pieces the text comes in.
    const std::size_t piece = data[0] % 17 == 0 ? size : data[0] % 17;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<KeyEvent> events;
    host::script::KeyScriptReader reader(events);
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size(); at += piece) ok = reader.feed(text.substr(at, piece));
    if (ok) ok = reader.finish();

    const Reading plain = readPlainly(text);
    check(ok == !plain.badLine.has_value(), ok ? "accepted a bad script" : "refused a good script");
    if (ok) {
        check(events == plain.events, "the events differ from the plain reading");
        check(reader.end() == plain.end, "the end mark differs from the plain reading");
        const std::string& warning = reader.warning();
        if (plain.cutLine)
            check(warning.rfind("line " + std::to_string(*plain.cutLine) + " has no line end", 0) == 0,
                  "the cut line is not the one warned of");
        else
            check(warning.empty(), "a warning for a script with no line cut short");
        return 0;
    }
    const std::string& error = reader.error();
    check(error.rfind("line " + std::to_string(*plain.badLine) + ": ", 0) == 0,
          "the refusal names another line");
    check(error.size() < 400, "a long message");
    for (char c : error)
        check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F,
              "a raw byte in the message");
    return 0;
}
