// What gobbla.exe's main sets on the Windows binding (win32_binding.cpp)
// before the game runs, and what the rest of windows/ asks of it.
#pragma once

#include "device/host.h"

namespace windows {

// Called by the main before the game runs;
// from then on the keyboard (_kbhit, _getch, _getche), pauses (Sleep) and
// tones (Beep) go to host, which must outlive its use; the console itself
// is the real one, so the host's present is never called. Null gives back
// the built-in host: the real keyboard, Sleep and Beep. Returns the host
// attached before, or null for the built-in one.
device::Host* attach(device::Host* host);

// Called by the main before the console object is made;
// from then on the console layer may ask for any window: the largest
// window size reads as unlimited, a window the console cannot show yet is
// kept as asked (wantedWindow), and the host shows a notice until it fits
// (windows/console_host.h). Off, the console clamps every window itself.
void keepWholeWindows();

struct WindowSize {
    int width = 0, height = 0;
};
// The window the console layer asked for last, with keepWholeWindows on;
// zero before it has asked.
WindowSize wantedWindow();

// Every console call of the binding holds this lock, never while it waits
// for a key, a pause or a tone. Whoever gives the console back from another
// thread (a console event's handler) takes it first, so that the game draws
// nothing more after the console is restored.
void lockConsole();
void unlockConsole();

}  // namespace windows
