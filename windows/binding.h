// What gobbla.exe's main sets on the Windows binding (win32_binding.cpp)
// before the game runs, and what the binding keeps for the main to hand on.
// The keyboard, pauses and tones are the waits' (device/waits.h), on the
// host the main attaches there.
#pragma once

#include "windows/window_size.h"

namespace windows {

// Called by the main before the console object is made;
// from then on the console layer may ask for any window: the largest
// window size reads as unlimited, and a window the console cannot show yet
// is kept as asked (wantedWindow), for the real console's host to show a
// notice until it fits (windows/console_host.h). Off, the console clamps
// every window itself.
void keepWholeWindows();

// Called by the main, to hand it to the real console's host;
// returns the window the console layer asked for last, with
// keepWholeWindows on (zero before it has asked). The binding changes it
// in a console call, under the console lock (windows/console_lock.h): it
// is read under that lock.
const WindowSize& wantedWindow();

}  // namespace windows
