// What a program on the console model runs on: the host shows the device and
// supplies keys, time and tones; it knows nothing of the game. The console
// device (console/console_device.cpp) is its only caller. Each host's object
// library defines current(), so a program gets its host by linking one.
#pragma once

#include "console/console_model.h"

namespace ic::host {

class Host {
public:
    virtual ~Host() = default;

    // Called by the console device once before every pause, tone and key
    // wait, and at the end of a run;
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

// Defined by each host's object library;
// returns that program's host, constructed on first use.
Host& current();

}  // namespace ic::host
