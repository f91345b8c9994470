// The waiting half of the boundary: the keyboard (_kbhit, _getch, _getche),
// the pauses (Sleep) and the tones (Beep) of console/win32.h, defined once
// for the console device and the Windows binding alike (waits.cpp). Each
// goes to the host that the program's main attaches here. Where the console
// is a model in memory (the device), the model is shown to the host before
// every pause, tone and key read; the real Windows console shows itself, so
// there nothing is shown.
#pragma once

#include "device/console_model.h"
#include "device/host.h"

namespace device {

// Called by each program's main before the game runs (and by tests);
// from then on every call that waits goes to host, which must outlive its
// use. Returns the host attached before, or null.
Host* attach(Host* host);

// Called by the waits and by the console device's present();
// returns the attached host. A program that waits without one has a fault
// no console could show: it aborts with a message.
Host& attachedHost();

// Called by the console device when it makes its model (and by tests);
// from then on Sleep, Beep, _getch and _getche present model to the host
// before they wait (_kbhit only asks, and shows nothing). Null shows
// nothing, as on Windows, where nothing calls it.
void showBeforeWaits(const ConsoleModel* model);

}  // namespace device
