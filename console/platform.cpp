/*
 * Forwards keyboard, tone, pause and random-number calls to their win32 namesakes, narrowing times
 * and frequencies to 32 bits and turning Beep's BOOL into a bool.
 */
#include "console/platform.h"

#include "console/win32.h"

namespace ic::platform {

int _kbhit() { return win32::_kbhit(); }

int _getch() { return win32::_getch(); }

int _getche() { return win32::_getche(); }

bool Beep(unsigned long freq, unsigned long duration) {
    return win32::Beep(static_cast<win32::DWORD>(freq), static_cast<win32::DWORD>(duration)) != 0;
}

void Sleep(unsigned long ms) { win32::Sleep(static_cast<win32::DWORD>(ms)); }

int rand() { return win32::rand(); }

}  // namespace ic::platform
