// What a game changes of the console it is started in, kept before and
// given back after, at every end: the title, the screen buffer (its size,
// window, text attribute, cursor and output mode), the window's place on
// the desktop, and the input mode. The game draws on a screen buffer of its
// own, made here and set as standard output before the console object is
// made, so the player's buffer, its scrollback and the text on it stay as
// they were, as a terminal's alternate screen keeps them.
//
// Console events (Ctrl-C, Ctrl-Break, closing the window, logging off,
// shutting down) go to the handler the main gives, on the thread Windows
// starts for them.
#pragma once

#include <string>

namespace windows {

enum class ConsoleEvent { ctrlC, ctrlBreak, close, logOff };

// Called by the handler Windows calls; must not return unless the game is
// ending already by another way (which then gives the console back).
using ConsoleEventHandler = void (*)(ConsoleEvent event);

// Called by the main before the game, in the console as it was started;
// whether that console was made for this program alone, in a window of
// its own (started from Explorer, a double-click): such a window closes
// with the program, and the score line with it. A console shared with a
// shell (cmd, PowerShell) is not, nor one whose window is not shown
// (Wine's in a terminal, which stays).
bool consoleOfItsOwn();

// Called by the main once the score line is shown, in a console of its
// own; returns once a key is pressed (Ctrl-C and Ctrl-Break count, a
// modifier key alone does not), or at once when the console cannot be
// read. Any thread; the input mode is as it was after.
void waitForAKey();

class ConsoleKeeper {
public:
    // Called by the main once it knows the game will play, before the
    // console object is made;
    // notes the console's state, shows the game's own screen buffer and
    // makes it standard output, switches quick-edit mode off (a click would
    // freeze the game) and Ctrl-C on (a program started with it ignored
    // would otherwise have no way out), and sends console events to handler.
    // Returns an empty string, or why the console cannot be used.
    std::string take(ConsoleEventHandler handler);

    // Called at every end, on the game's thread or an event's;
    // gives back everything take() changed and noted, once; the caller
    // holds the console lock (windows/console_lock.h).
    void giveBack();

private:
    struct Noted;
    Noted* noted_ = nullptr;  // what take() found; never freed (an event may need it at any time)
    bool givenBack_ = false;
};

}  // namespace windows
