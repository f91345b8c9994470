// The terminal, taken over and given back, and written to: the one file
// that says how. Raw mode and the strings that start and stop the terminal
// (alternate screen, title kept, keypad mode, line drawing set; every
// attribute off, the user's colours, the cursor) side by side; the one copy
// of the bytes and settings that give it back, kept ready for the signal
// handlers that must restore at once (a crash, a second terminating signal
// while the host is stuck, in signals.cpp) and used by every ordinary way
// out alike; a frame's one write; Ctrl-Z's hold where no shell can take
// the terminal; the terminal asked to grow, and its size given back with
// the rest; and the last key a terminal of the game's own waits for.
//
// The terminal changes hands whole: while takeTerminal() or
// restoreTerminal() runs, every signal but those of a fault waits (held by
// signals::HeldSignals), so that no signal ends the process with the
// terminal half taken or half given back, however many come and in
// whatever order. A terminal that takes no output holds them as long.
#pragma once

#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/terminal/terminfo.h"

namespace host::terminal::tty {

// Called by the host at start;
// returns the settings the game plays in, made from the user's (saved):
// bytes as they come and no echo, Ctrl-C, Ctrl-Z and Ctrl-\ still
// signals, output as sent.
termios rawFrom(const termios& saved);

// Called by the host at start; the bytes that take the terminal over once
// its settings are raw (alternate screen, title kept, keypad mode, line
// drawing set), and those that give it back (every attribute off, the
// user's colours, the cursor, the title; the screen cleared where there is
// no alternate screen, so that the game is not left behind).
std::string takeOverBytes(const TerminalEntry& entry);
std::string giveBackBytes(const TerminalEntry& entry);

// Called by the host at start, before the terminal is touched and while no
// handler is installed; keeps the bytes that undo the takeover (sent to
// outFd) and the settings to put back (on inFd), however long.
void prepareRestore(int inFd, int outFd, const termios& saved, std::string_view leaveBytes);

// Called by the host to take the terminal over (at start, after a stop):
// the settings raw (on inFd, output drained first, typed keys kept), then
// enterBytes (to outFd); from then on the terminal is active.
void takeTerminal(const termios& raw, std::string_view enterBytes);

// Called by the host at start, with the terminal's size then (TIOCGWINSZ),
// before any handler is installed; keeps the bytes that give that size
// back (xterm's window operation, CSI 8 ; rows ; cols t), which
// restoreTerminal() sends after the rest once growTo() has asked for
// another size.
void prepareSizeBack(int rows, int cols);

// Called by the host while the terminal is smaller than a screen needs;
// asks it for rows by cols (CSI 8 ; rows ; cols t, xterm's window
// operation: rxvt-unicode takes it, xterm where its window operations are
// allowed, which they are not as installed; a terminal that does not know
// it ignores it). From then on, restoreTerminal() gives the start's size
// back.
void growTo(int rows, int cols);

// Called by the host at start with TMUX, STY and TERM (null when unset);
// whether the terminal is a pane of tmux or a window of screen, which share
// one terminal with others: never asked to change its size.
bool sharesItsWindow(const char* tmux, const char* sty, const char* term);

// Whether the terminal is taken over: from takeTerminal() to
// restoreTerminal().
bool active();

// Called by the host on every way out, and by the signal handlers that
// cannot wait for it;
// gives the terminal back: the prepared bytes (and the start's size, where
// growTo() asked for another), then the saved settings, dropping unread
// input. Only the first call after takeTerminal() does
// anything. Safe in a signal handler.
void restoreTerminal();

// Called by the host after a continue that no Ctrl-Z of its own made (the
// shell may have set its own modes meanwhile); the settings raw again and
// keypadOn sent, the screen left to the next frame.
void resume(const termios& raw, std::string_view keypadOn);

// Called by the host for each frame (and each notice); sends bytes to the
// terminal in one write, however slow the terminal, and empties them.
void writeFrame(std::string& bytes);

// Called by the host for Ctrl-Z, before it gives the terminal back;
// false where no shell can take the terminal meanwhile: the process group
// is the session leader's, as when a terminal runs the program itself
// (`xterm -e gobbla`, a desktop entry), and the system discards its stop.
bool canStop();

// Called by the host for Ctrl-Z where the terminal cannot be given to a
// shell (or the stop was not made): holds the game until a key,
// which the game never sees (nor the rest of its sequence, within the Esc
// delay). answer() runs first and after every wake: it answers the
// signals (Ctrl-C included) and paints the held picture. Returns true
// after the key, false when the terminal went away.
bool holdForKey(const std::function<void()>& answer);

// Called by the host once the game has ended and the terminal is given
// back (where canStop() is false: a terminal that closes when the game
// ends); writes prompt, waits for one key (Ctrl-C and Ctrl-Z too: keys
// here, not signals), then puts the saved settings back, the key dropped.
// Returns at once when the terminal is gone.
void keyBeforeClosing(std::string_view prompt);

}  // namespace host::terminal::tty
