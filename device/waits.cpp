// The waiting half of the boundary, on the attached host. The device and the
// Windows binding differ in everything else: here only in whether a model is
// shown before a wait (device/waits.h).
#include "device/waits.h"

#include <cstdio>
#include <cstdlib>

#include "console/win32.h"

namespace device {
namespace {

Host* attached = nullptr;
const ConsoleModel* shown = nullptr;

// What the program drew is on the screen before it pauses, sounds or reads
// a key.
Host& presented() {
    Host& h = attachedHost();
    if (shown) h.present(*shown);
    return h;
}

}  // namespace

Host* attach(Host* h) {
    Host* before = attached;
    attached = h;
    return before;
}

Host& attachedHost() {
    if (!attached) {
        std::fputs("the console has no host: a program attaches one before the game runs\n", stderr);
        std::abort();
    }
    return *attached;
}

void showBeforeWaits(const ConsoleModel* model) { shown = model; }

}  // namespace device

namespace ic::win32 {

BOOL Beep(DWORD dwFreq, DWORD dwDuration) {
    // The frequencies Windows documents a beep for; others are refused at
    // once, as Windows refuses them (Wine would take them).
    if (dwFreq < 37 || dwFreq > 32767) return FALSE;
    device::presented().tone(dwFreq, dwDuration);
    return TRUE;
}

void Sleep(DWORD dwMilliseconds) { device::presented().pause(dwMilliseconds); }

int _kbhit() { return device::attachedHost().keyWaiting() ? 1 : 0; }

int _getch() { return device::presented().readKey(false); }

int _getche() {
    // Echoed as a console echoes: the byte written at the cursor, through
    // the console's own WriteConsoleA.
    const int c = device::presented().readKey(true);
    const unsigned char byte = static_cast<unsigned char>(c);
    DWORD written = 0;
    WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), &byte, 1, &written, nullptr);
    return c;
}

}  // namespace ic::win32
