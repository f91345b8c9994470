// Key scripts: one line per moment, "TIME TOKEN...", TIME in virtual
// milliseconds, each TOKEN a byte (decimal or 0x hex) or a key name.
//
// The grammar, exactly: lines end at LF. '#' ends a line's content (a
// comment). Words are separated by space, tab, CR, VT or FF. A line with no
// word is skipped. Otherwise its first word is TIME: decimal digits only,
// value 0 to kMostKeyTime. Then one or more TOKENs, each one of
//   up down left right   two bytes: 224, then 72, 80, 75 or 77
//   enter esc space      13, 27, 32
//   decimal digits       a byte 0 to 255
//   0x or 0X, then hex digits (either case)   a byte 0 to 255
// Anything else is a bad line.
//
// "TIME end", the end mark, says where the script ends: a recording writes
// it where the game was left (Ctrl-C, a signal, game over), and nothing
// happens past its time when the script is played. `end` stands alone after
// its time; a script has at most one, and no key later than it.
//
// A last line without its LF is read like any other when it is good. When
// it is bad, it is taken for a line cut short (the file was cut while it was
// being written: a crash, a full disk) and left out, with a warning; every
// line before it is read. A bad line anywhere else refuses the script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/console_keys.h"

namespace host::script {

// The key names a script may give, each for the bytes of one key as a
// Windows console gives them. The reader takes them, the writer gives them
// where a game's bytes are exactly one of them, and a bad token's message
// lists them, in this order.
struct KeyName {
    std::string_view name;
    unsigned char bytes[2];
    int count;
};
inline constexpr KeyName kKeyNames[] = {
    {"up", {device::keys::kExtended, device::keys::kUp}, 2},
    {"down", {device::keys::kExtended, device::keys::kDown}, 2},
    {"left", {device::keys::kExtended, device::keys::kLeft}, 2},
    {"right", {device::keys::kExtended, device::keys::kRight}, 2},
    {"enter", {device::keys::kEnter, 0}, 1},
    {"esc", {device::keys::kEsc, 0}, 1},
    {"space", {device::keys::kSpace, 0}, 1},
};

// One byte and the virtual time it arrives. Eight bytes: a script may hold
// millions of them, and a time never needs more than 56 bits (see below).
struct KeyEvent {
    std::uint64_t time : 56 = 0;
    std::uint64_t byte : 8 = 0;
    bool operator==(const KeyEvent&) const = default;
};
static_assert(sizeof(KeyEvent) == 8);

// The latest time a script may give: 10^15 ms, some 31,700 years. It reads
// at a glance (a one and fifteen zeros), is exact in a double (below 2^53)
// for any tool that reads the records, fits KeyEvent's 56 bits, and lies so
// far below 2^64 that no run of pauses after it can wrap the clock.
inline constexpr std::uint64_t kMostKeyTime = 1'000'000'000'000'000;

// The largest script accepted: 16 MiB of text, and 2^22 key bytes (more
// than one key every millisecond for an hour). Held as KeyEvents, that is at
// most 32 MiB, whatever the script.
inline constexpr std::uint64_t kMostScriptBytes = std::uint64_t{16} << 20;
inline constexpr std::size_t kMostKeyBytes = std::size_t{1} << 22;

// A whole script: its key bytes in script order, and its end mark's time
// when it has one.
struct KeyScript {
    std::vector<KeyEvent> keys;
    std::optional<std::uint64_t> end;
};

// A script's text as it comes, in pieces of any size, parsed as it streams:
// no line is kept whole. Events are appended in script order.
class KeyScriptReader {
public:
    explicit KeyScriptReader(std::vector<KeyEvent>& events) : events_(events) {}

    // The next piece of the script. False once a line is bad or the script
    // is too large; error() then says why, and further pieces are ignored.
    bool feed(std::string_view text);
    // The end of the script, where a last line without LF is read (or left
    // out, when it is bad). False as feed.
    bool finish();

    // "line N: why" or why the script as a whole was refused.
    const std::string& error() const { return error_; }
    // After finish: "line N ..." when the last line was cut short and left
    // out; empty otherwise.
    const std::string& warning() const { return warning_; }
    // The end mark's time, once its line is read.
    std::optional<std::uint64_t> end() const { return end_; }

private:
    enum class Word { none, time, key };

    void byte(unsigned char c);
    void endWord();
    void endLine();
    void endMark();                         // the end mark's rules, at a line's end
    void failLine(const std::string& why);  // the line being read is bad
    void fail(const std::string& why);      // the script is refused
    std::string shownWord() const;  // the word as a message shows it

    std::vector<KeyEvent>& events_;
    std::string error_;
    std::string warning_;
    bool failed_ = false;
    bool unended_ = false;    // reading the last line, which has no LF
    bool badLine_ = false;    // the line being read is bad: the rest is skipped
    std::string lineError_;   // why, "line N: ..."
    std::size_t lineStart_ = 0;  // events_'s size when the line began
    std::uint64_t fed_ = 0;
    std::uint64_t line_ = 1;
    bool inComment_ = false;
    bool haveTime_ = false;
    std::uint64_t time_ = 0;
    std::uint64_t keys_ = 0;  // tokens on this line
    bool endsHere_ = false;   // the line is the end mark
    std::string timeShown_;
    std::optional<std::uint64_t> end_;
    std::uint64_t markLine_ = 0;
    std::optional<std::uint64_t> latestKey_;  // the latest key time so far, and its line
    std::uint64_t latestKeyLine_ = 0;

    // The word being read: its first bytes (for names and messages), its
    // length, and its value read both ways, saturated.
    Word word_ = Word::none;
    static constexpr std::size_t kKept = 33;  // one more than a message shows
    char kept_[kKept] = {};
    std::uint64_t length_ = 0;
    bool decimal_ = true;  // every byte a decimal digit
    bool hex_ = true;      // every byte after the first two a hex digit
    std::uint64_t decimalValue_ = 0, hexValue_ = 0;
};

// Reads a whole script. On a bad line, a script too large or a read error
// returns false and sets error.
bool parseKeyScript(std::istream& in, KeyScript& script, std::string& error);
// The same for a caller that wants only the keys, in script order.
bool parseKeyScript(std::istream& in, std::vector<KeyEvent>& events, std::string& error);

}  // namespace host::script
