#include "windows/console_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace windows {

namespace {

SRWLOCK gConsoleLock = SRWLOCK_INIT;

}  // namespace

void lockConsole() { ::AcquireSRWLockExclusive(&gConsoleLock); }
void unlockConsole() { ::ReleaseSRWLockExclusive(&gConsoleLock); }

}  // namespace windows
