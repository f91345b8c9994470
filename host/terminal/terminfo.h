// What the terminal host asks of the terminal's entry (ncursesw's terminfo,
// by TERM), read once at start. The terminfo header stays inside
// terminfo.cpp: it turns every capability name into a macro.
//
// Every string comes ready to send, its parameter notation expanded by
// terminfo::expand (the colours with their numbers, the status line's with
// column 0, the rest with none; each as sent right after the terminal's
// reset, for the few old terminals whose strings keep their state in
// terminfo's variables) and its padding ($<5>, $<50/>...) worked out by
// terminfo::resolve for this terminal's line (pad characters where the
// terminal needs the delay, nothing where it does not, as on every terminal
// with flow control, and never a sleep); never as text. The motions
// alone keep their notation, padding resolved, for the screen writer to
// expand with each place. Both halves of the notation are host/terminfo/'s.
//
// An entry is refused, before the terminal is touched, when it cannot
// place the cursor, or when a string the host would send is absurd: it
// asks for a field wider than terminfo::kMostField, or it is longer than
// terminfo::kMostSequence (for a motion, at a place within kMostPlace).
#pragma once

#include <cstddef>
#include <string>

#include "host/screen/glyphs.h"
#include "host/screen/screen_writer.h"

namespace host::terminal {

struct TerminalEntry {
    screen::Capabilities screen;                 // what the screen writer sends
    std::string enterCa, exitCa;         // alternate screen, on and off
    std::string keypadOn, keypadOff;     // keypad transmit mode
    std::string enableAcs;               // makes the line drawing set usable
    screen::LineDrawing acs;             // line drawing set, and its letters
    std::string origPair;                // the user's colours back
    std::string pushTitle, popTitle;     // keep the user's title; empty: not needed
    int rows = 24, cols = 80;            // the entry's size, when the terminal tells none
};

// The farthest place a motion is checked at when the entry is read.
inline constexpr int kMostPlace = 1024;

// Called by the terminal host at start, for the terminal on fd;
// fills entry from TERM's entry, its colours by the scheme that the
// entry's and monochrome (the user wants no colour) choose, and returns an
// empty string, or why the terminal cannot be used (unknown type, no way
// to place the cursor, an absurd string), the type's name shown printable.
std::string loadTerminfo(int fd, bool monochrome, TerminalEntry& entry);

}  // namespace host::terminal
