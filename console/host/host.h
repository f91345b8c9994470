// The boundary between the console layer and the device it runs on. A host
// owns one console model and supplies keys, time and tones; it knows nothing
// of the game. Every program links exactly one definition of current().
#pragma once

#include "console/host/console_model.h"

namespace ic::host {

// Which key read is waiting; the headless host names it in its records.
enum class KeyRead { getch, getche };

class Host {
public:
    virtual ~Host() = default;

    // Called by every console-layer function;
    // returns the console device it acts on.
    virtual ConsoleModel& screen() = 0;

    // Called by ic::Console::setTitle after the model's title has changed.
    virtual void titleChanged() {}

    // Called by the platform services before every pause, tone, key wait
    // and command: the device shows everything drawn so far.
    virtual void present() {}

    // Called by the output stream for a BEL under processed output.
    virtual void bell() {}

    // Called by _kbhit;
    // returns true while a key byte is waiting. Never blocks, consumes nothing.
    virtual bool keyWaiting() = 0;

    // Called by _getch and _getche;
    // waits for one key byte and returns it (0 to 255). Bytes come one per
    // call, in the order they arrived; none is dropped.
    virtual int readKey(KeyRead how) = 0;

    // Called by Sleep;
    // returns when ms milliseconds have passed.
    virtual void pause(unsigned long ms) = 0;

    // Called by Beep;
    // sounds hz for ms milliseconds and returns when the tone has ended.
    virtual void tone(unsigned long hz, unsigned long ms) = 0;
};

// Defined once per program (console/host/use_*.cpp);
// returns that program's host, constructed on first use.
Host& current();

}  // namespace ic::host
