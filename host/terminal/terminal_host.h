// The terminal host: the console device shown in a text terminal, keys read
// raw from it and translated to the bytes a Windows console gives, the real
// monotonic clock, and tones through the tone player. It knows nothing of
// the game.
//
// The terminal is taken over by start() and given back by finish(), exactly
// as start() found it (termios, colours, cursor, keypad mode, alternate
// screen, title). Every way out reaches finish(): the end of the game, exit()
// (through the destructor), Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and every other
// signal whose default action ends the process (each then raised again, so
// that the caller sees the usual status), and a crash, as far as a signal
// handler safely can. Signal handlers only set flags and write to a pipe;
// the work happens in the host's own waits. Ctrl-Z gives the terminal back
// and stops; where no shell could take the terminal meanwhile (the terminal
// runs the program itself), the host holds the game until a key instead.
//
// Beside it in host/terminal/: terminfo (the entry, read once), tty (the
// terminal taken over and given back, a frame's write, Ctrl-Z's hold) and
// signals (the handlers and the wake pipe).
// A frame is painted when the device is presented: composed by the shared
// compositor and written by the screen writer (host/screen/), in one write
// of only what changed; a wait is one poll for a key byte, a signal or the
// time.
//
// What it asks of the terminal comes from terminfo (ncursesw's), by TERM:
// - colours: 16 or more, the console's 16 on the terminal's own palette;
//   8, bright text drawn bold; fewer, bold alone;
// - the alternate screen where the entry has one; elsewhere (the Linux
//   console) the screen is cleared when the game ends;
// - the title for the xterm-like families (xterm, screen, tmux, rxvt...),
//   the user's own kept on the terminal's title stack; none elsewhere;
// - glyphs in UTF-8 when the locale's character set is UTF-8 and each glyph
//   is one cell wide; otherwise line drawing from the alternate character
//   set and ASCII stand-ins ('#' for blocks, '@' and 'G' for the smileys).
#pragma once

#include <memory>
#include <string>

#include "device/host.h"

namespace host::terminal {

class TerminalHost final : public device::Host {
public:
    TerminalHost();
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Called by the program once its input and output (in and out, file
    // descriptors of one terminal) are known to be terminals, before the
    // game runs;
    // returns an empty string when the terminal is taken over, else why it
    // cannot be used (the terminal is then untouched).
    std::string start(int in, int out);

    // Called by the program when the game has ended, and by every other way
    // out; gives the terminal back as start() found it. Only the first call
    // does anything.
    void finish();

    // Called by the program before start(), with what it has to say once the
    // terminal is its own again. fn runs once, right after the terminal is
    // given back: from finish() at the end of the game, and on the way out
    // after Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and every other terminating
    // signal answered in the host's wait, outside any signal handler; never
    // after a crash, nor when start() failed.
    void setAfterFinish(void (*fn)());

    // Called by the program before start(); muted: every tone keeps its
    // length and none is played (the sound device is never opened).
    void setMuted(bool muted);

    // Called by the program before start(); monochrome: no colour is ever
    // sent, the look of a terminal without colours (bright text bold where
    // the terminal has bold), whatever the terminal could show.
    void setMonochrome(bool monochrome);

    // Called by the program before start(); false: the terminal is never
    // asked to change its size (--no-resize). Else, while the terminal is
    // smaller than the console window, it is asked to grow to fit (never
    // narrower or shorter than it is), and given its start's size back at
    // every way out; never inside tmux or screen (TMUX, STY, or a TERM of
    // theirs), whose panes share one window with others. A terminal that
    // does not grow within half a second gets the too-small notice.
    void setGrow(bool grow);

    // Called by the program after the game's own end, once finish() has
    // given the terminal back and the score is on it. Where the terminal
    // runs the game alone (a desktop entry's, `xterm -e gobbla`: the
    // session leader's process group), whose window closes when the game
    // ends, says "Press any key to close" and waits for a key; from a
    // shell, nothing.
    void keepScoreUntilKey();

    // Called by the program; text (ASCII) shown on the terminal's last row
    // while that row lies outside the console window, from the first column
    // and cut to the terminal's width; empty: nothing there.
    void setStatusLine(std::string text);

    void present(const device::ConsoleModel& device) override;
    bool keyWaiting() override;
    int readKey(bool echoed) override;
    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host::terminal
