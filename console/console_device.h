// The console device of the terminal and headless programs: one console
// model in memory on which console_device.cpp defines the Windows console
// functions of console/win32.h. Keys, time, tones and showing the device are
// the host's (console/host/host.h). What this header adds is for the
// programs and tests that run on the model.
#pragma once

#include "console/console_model.h"

namespace ic {

// The device the standard output handle stands for. Tests read it and set
// it up; the console layer itself reaches it only through the functions.
ConsoleModel& consoleDevice();

// Called by the headless runner when the entry point has returned;
// shows the device to the host once more, as before a pause.
void presentConsoleDevice();

// Starts rand's sequence again, as at program start (for tests).
void resetRand();

}  // namespace ic
