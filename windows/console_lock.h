// The lock of the real console, which the game's thread and a console
// event's thread share: the binding holds it in every console call (never
// while it waits for a key, a pause or a tone), the real console's host
// while it looks at the console's size or shows the notice, and whoever
// gives the console back from another thread (a console event's handler)
// takes it first, so that the game draws nothing more after the console is
// restored. Its own module, so that none of them calls into another for it.
#pragma once

namespace windows {

// Called by the binding, the real console's host and gobbla.exe's main;
// returns once this thread holds the lock. Not recursive.
void lockConsole();

// Called by whoever took the lock; lets the next one have it.
void unlockConsole();

// The lock held for a scope.
class ConsoleLock {
public:
    ConsoleLock() { lockConsole(); }
    ~ConsoleLock() { unlockConsole(); }
    ConsoleLock(const ConsoleLock&) = delete;
    ConsoleLock& operator=(const ConsoleLock&) = delete;
};

}  // namespace windows
