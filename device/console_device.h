// The console device of the programs on a model-based host (terminal,
// headless, browser): one console model in memory on which
// console_device.cpp defines the Windows console functions of
// console/win32.h. Keys, time, tones and showing the device are the host's
// (device/host.h), which the program hands over (attach, device/waits.h).
// What this header adds is for the programs and tests that run on the model.
#pragma once

#include "device/console_model.h"
#include "device/host.h"
#include "device/waits.h"

namespace device {

// The device the standard output handle stands for. Tests read it and set
// it up; the console layer itself reaches it only through the functions.
ConsoleModel& consoleDevice();

// Called by a program when the game's entry point has returned;
// shows the device to the host once more, as before a wait, so that the
// host has the entry point's last drawing.
void present();

// Starts rand's sequence again, as at program start (for tests).
void resetRand();

}  // namespace device
