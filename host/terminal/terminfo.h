// What the terminal host asks of the terminal's entry (ncursesw's terminfo,
// by TERM), read once at start. The terminfo header stays inside
// terminfo.cpp: it turns every capability name into a macro.
//
// Every string comes ready to send: padding ($<5>, $<50/>...) is resolved
// as terminfo's output routine resolves it for this terminal (pad
// characters where the terminal needs the delay, nothing where it does not,
// as on every terminal with flow control); never as text.
#pragma once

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
    int colours = 0;                     // 0: none
    int rows = 24, cols = 80;            // the entry's size, when the terminal tells none
};

// Called by the terminal host at start, for the terminal on fd;
// fills entry from TERM's entry and returns an empty string, or why the
// terminal cannot be used (unknown type, no way to place the cursor).
std::string loadTerminfo(int fd, TerminalEntry& entry);

}  // namespace host::terminal
