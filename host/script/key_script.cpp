#include "host/script/key_script.h"

#include <algorithm>
#include <cstring>

#include "host/text/shown.h"

namespace host::script {
namespace {

// Above both limits (a time, a byte), so a saturated value is refused.
constexpr std::uint64_t kSaturated = kMostKeyTime + 1;

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint64_t grown(std::uint64_t value, unsigned base, int digit) {
    return std::min(kSaturated, value * base + static_cast<std::uint64_t>(digit));
}

// "up, down, ...": every key name, for a message.
std::string namesListed() {
    std::string listed;
    for (const KeyName& n : kKeyNames) {
        if (!listed.empty()) listed += ", ";
        listed += n.name;
    }
    return listed;
}

}  // namespace

std::string KeyScriptReader::shownWord() const {
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(length_, kKept));
    return text::shownForMessage(std::string_view(kept_, kept), kKept - 1);
}

void KeyScriptReader::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    error_ = why;
}

void KeyScriptReader::failLine(const std::string& why) {
    // Whether the line is bad or cut short is known at its end: the rest of
    // it is skipped until then.
    if (badLine_) return;
    badLine_ = true;
    lineError_ = "line " + std::to_string(line_) + ": " + why;
}

void KeyScriptReader::endWord() {
    if (word_ == Word::none) return;
    const Word word = word_;
    word_ = Word::none;

    if (word == Word::time) {
        if (!decimal_ || decimalValue_ > kMostKeyTime) {
            return failLine("'" + shownWord() + "' is not a time: give whole milliseconds from 0 to " +
                            std::to_string(kMostKeyTime));
        }
        haveTime_ = true;
        time_ = decimalValue_;
        timeShown_ = shownWord();
        return;
    }

    ++keys_;
    const bool isEnd = length_ == 3 && std::memcmp(kept_, "end", 3) == 0;
    if (endsHere_ || (isEnd && keys_ > 1)) return failLine("'end' stands alone after its time, as TIME end");
    if (isEnd) {
        endsHere_ = true;
        return;
    }
    unsigned char bytes[2] = {0, 0};
    int count = 0;
    for (const KeyName& n : kKeyNames) {
        if (length_ == n.name.size() && std::memcmp(kept_, n.name.data(), n.name.size()) == 0) {
            std::memcpy(bytes, n.bytes, 2);
            count = n.count;
        }
    }
    if (count == 0) {
        const bool isHex = length_ > 2 && kept_[0] == '0' && (kept_[1] == 'x' || kept_[1] == 'X');
        const bool ok = isHex ? hex_ && hexValue_ <= 255 : decimal_ && decimalValue_ <= 255;
        if (!ok) {
            return failLine("'" + shownWord() +
                            "' is not a key: give a byte 0 to 255 (decimal or 0x hex) or one of " + namesListed());
        }
        bytes[0] = static_cast<unsigned char>(isHex ? hexValue_ : decimalValue_);
        count = 1;
    }
    if (events_.size() + static_cast<std::size_t>(count) > kMostKeyBytes) {
        return failLine("more than " + std::to_string(kMostKeyBytes) + " key bytes, the most a script may give");
    }
    for (int i = 0; i < count; ++i) events_.push_back({time_, bytes[i]});
}

void KeyScriptReader::endLine() {
    if (!badLine_) endWord();
    if (!badLine_ && haveTime_ && keys_ == 0) failLine("no key after the time " + timeShown_);
    if (!badLine_) endMark();
    if (badLine_ && !unended_) return fail(lineError_);
    if (badLine_) {
        // A last line that lacks its end and would be refused was cut short;
        // whatever it gave goes with it.
        events_.resize(lineStart_);
        warning_ = "line " + std::to_string(line_) +
                   " has no line end and is not a whole line: left out, as cut short";
        return;
    }
    ++line_;
    endsHere_ = false;
    inComment_ = false;
    haveTime_ = false;
    keys_ = 0;
    lineStart_ = events_.size();
}

void KeyScriptReader::endMark() {
    if (endsHere_) {
        if (end_) return failLine("a second end mark (the first is on line " + std::to_string(markLine_) + ")");
        if (latestKey_ && *latestKey_ > time_)
            return failLine("the end at " + std::to_string(time_) + " comes before the key at " +
                            std::to_string(*latestKey_) + " on line " + std::to_string(latestKeyLine_));
        end_ = time_;
        markLine_ = line_;
    } else if (haveTime_) {
        if (end_ && time_ > *end_)
            return failLine("a key at " + std::to_string(time_) + " comes after the end at " +
                            std::to_string(*end_) + " on line " + std::to_string(markLine_));
        if (!latestKey_ || time_ > *latestKey_) {
            latestKey_ = time_;
            latestKeyLine_ = line_;
        }
    }
}

void KeyScriptReader::byte(unsigned char c) {
    if (c == '\n') return endLine();
    if (inComment_ || badLine_) return;
    if (c == '#') {
        endWord();
        inComment_ = true;
        return;
    }
    if (isSpace(c)) return endWord();

    if (word_ == Word::none) {
        word_ = haveTime_ ? Word::key : Word::time;
        length_ = 0;
        decimal_ = hex_ = true;
        decimalValue_ = hexValue_ = 0;
    }
    if (length_ < kKept) kept_[length_] = static_cast<char>(c);
    ++length_;
    if (c >= '0' && c <= '9')
        decimalValue_ = grown(decimalValue_, 10, c - '0');
    else
        decimal_ = false;
    // The first two bytes of a hex byte are "0x"; what it is, endWord asks.
    if (length_ > 2) {
        const int d = hexDigit(c);
        if (d < 0)
            hex_ = false;
        else
            hexValue_ = grown(hexValue_, 16, d);
    }
}

bool KeyScriptReader::feed(std::string_view text) {
    if (failed_) return false;
    if (text.size() > kMostScriptBytes - fed_) {
        fail("the key script is longer than " + std::to_string(kMostScriptBytes) +
             " bytes (16 MiB), the most accepted");
        return false;
    }
    fed_ += text.size();
    for (char c : text) {
        byte(static_cast<unsigned char>(c));
        if (failed_) return false;
    }
    return true;
}

bool KeyScriptReader::finish() {
    if (failed_) return false;
    if (word_ != Word::none || haveTime_ || inComment_ || badLine_) {
        unended_ = true;
        endLine();
    }
    return !failed_;
}

bool parseKeyScript(std::istream& in, std::vector<KeyEvent>& events, std::string& error) {
    KeyScript script;
    if (!parseKeyScript(in, script, error)) return false;
    events = std::move(script.keys);
    return true;
}

bool parseKeyScript(std::istream& in, KeyScript& script, std::string& error) {
    KeyScriptReader reader(script.keys);
    char buffer[1 << 16];
    bool ok = true;
    while (ok && in) {
        in.read(buffer, sizeof buffer);
        ok = reader.feed(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
    }
    if (ok && in.bad()) {
        error = "the key script could not be read";
        return false;
    }
    if (ok) ok = reader.finish();
    if (!ok) error = reader.error();
    script.end = reader.end();
    return ok;
}

}  // namespace host::script
