// The platform services the game calls directly: console commands, the
// keyboard, tones, pauses and random numbers, under the names a Windows
// console program calls them by. Each is the boundary function of
// console/win32.h. Text written before a command, pause, tone or key read is
// on the screen before it runs: std::cout's stream buffer holds nothing back
// (console/output_stream.cpp), so there is nothing to flush.
#pragma once

#include "console/ic.h"

namespace ic::platform {

// Runs one of the console's own commands: "@mode con cols=50 lines=25",
// "@mode con cols=30 lines=31", "CLS", "Color 08", "Color 0E". No shell is
// ever started; any other text does nothing and returns 1. A null command
// asks whether commands can run at all, and returns 1.
int system(const char* command);

// Non-zero while a key byte is waiting; returns at once, consumes nothing.
int _kbhit();
// Waits for one key byte and returns it, without echo. An arrow key gives
// two bytes: 224 (or 0), then 72 up, 75 left, 77 right or 80 down.
int _getch();
// As _getch, and echoes the byte at the cursor.
int _getche();

// Sounds freq hertz for duration milliseconds and returns when it has
// ended. Frequencies outside 37 to 32767 are refused at once (false).
bool Beep(unsigned long freq, unsigned long duration);
// Returns after ms milliseconds.
void Sleep(unsigned long ms);

// The next value, 0 to 32767, of the runtime's 15-bit generator: state
// starts at 1; each call sets state = state * 214013 + 2531011 (mod 2^32)
// and returns (state >> 16) & 0x7FFF. Never seeded, so every run draws the
// same numbers.
int rand();

}  // namespace ic::platform
