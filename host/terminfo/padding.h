// Terminfo's padding ($<5>, $<20*/>, $<3.5>...): the delays a string asks
// for, as the pad characters a terminal's line needs, by terminfo(5)'s
// rules as its output routine applies them. Worked out here rather than by
// that routine, which sleeps where a terminal has no pad character (npc),
// and whose count overflows on a long delay. Pure: the line's speed and the
// entry's padding capabilities come from the caller, so that the rules can
// be tried on any line. Beside it, parameters.h: the other half of
// terminfo's notation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::terminfo {

// The longest string an entry may have the host send, padding included:
// more than any real terminal asks (the longest, a line feed that waits 5
// seconds, is 19,200 pad characters at 38,400 baud, 57,600 at 115,200).
inline constexpr std::size_t kMostSequence = 65536;

// What decides a terminal's padding: its line, and its entry's say.
struct Line {
    long baud = 0;           // the line's output speed; 0: unknown, no padding
    bool xon = false;        // [xon] flow control: only a mandatory delay pads
    bool noPadChar = false;  // [npc] no pad character: no delay is padded
    int padBaud = -1;        // [pb] the lowest speed that needs padding
    char pad = '\0';         // [pad] the pad character
};

// Called by the terminal host's terminfo part, for every string it reads;
// appends s to out with each $<...> replaced by its pad characters (none
// where no delay is needed) and returns true. A delay is made when it is
// mandatory (/), when always is set (the bell's), or without flow control
// at or above the padding speed; a delay of ms milliseconds is ms * baud /
// 9000 pad characters (9 bits a character on the line). A malformed mark
// is never sent as text. notation: s is still to be expanded, so a pad
// character '%' is doubled. False when the delays come to more than
// kMostSequence characters, or out to more than that in all.
bool resolve(const Line& line, std::string_view s, std::string& out, bool notation, bool always = false);

}  // namespace host::terminfo
