// What the console device runs on: a host shows the device and supplies
// keys, time and tones; it knows nothing of the game. The device owns this
// interface, as a library owns the table of the drivers it calls: each
// program's main makes its host and hands it over (attach() in
// device/waits.h: the waits, which call it on the device and on Windows
// alike). A host may stand in front of another (recording, replay) and
// pass calls on to it. No host calls back into the device.
#pragma once

#include "device/console_model.h"

namespace device {

class Host {
public:
    virtual ~Host() = default;

    // Called on the console device once before every pause, tone and key
    // wait (device/waits.h), and by a program when the entry point has
    // returned (never on Windows, where the console shows itself);
    // shows what the device holds: cells, cursor, title and bells rung.
    // The device stays valid, and unchanged, until the next console call.
    virtual void present(const ConsoleModel& device) = 0;

    // Called by _kbhit;
    // returns true while a key byte is waiting. Never blocks, consumes nothing.
    virtual bool keyWaiting() = 0;

    // Called by _getch and _getche (echoed: the device shows the byte next);
    // waits for one key byte and returns it (0 to 255). Bytes come one per
    // call, in the order they arrived; none is dropped.
    virtual int readKey(bool echoed) = 0;

    // Called by Sleep;
    // returns when ms milliseconds have passed.
    virtual void pause(unsigned long ms) = 0;

    // Called by Beep;
    // sounds hz for ms milliseconds and returns when the tone has ended.
    virtual void tone(unsigned long hz, unsigned long ms) = 0;
};

}  // namespace device
