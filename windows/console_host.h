// The host of the real Windows console: the keyboard through the C
// runtime's console functions, pauses with Sleep, tones with Beep (or
// silent waits of the same length, muted). The console shows itself, so
// present does nothing. gobbla.exe's main makes it and attaches it (or a
// recording or a replay in front of it) as any main attaches its host
// (device/waits.h); it calls nothing of the binding.
//
// Two things a player expects beyond the C runtime's keyboard:
// - Ctrl-C ends the game, never counts as a key. A console gives it as a
//   console event, except while the C runtime reads a key in raw mode; a
//   Ctrl-C read as the byte 3 goes to the handler the main set.
// - A console too small for the window the game asked for (the one the
//   binding keeps, windows/binding.h, given by the main) shows, in a screen
//   buffer of its own, the same notice as a terminal too small
//   (host/screen/notice.h), until it is large enough (watched before every
//   key wait, pause and tone); the game's buffer is then shown again, whole.
//   The console lock (windows/console_lock.h) is held meanwhile, but for
//   the waits between two looks.
#pragma once

#include "device/host.h"
#include "host/sound/tone_beat.h"
#include "windows/window_size.h"

namespace windows {

class ConsoleHost final : public device::Host {
public:
    ConsoleHost() = default;
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override;
    int readKey(bool echoed) override;
    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;

    // Called by the main before the game runs: tones become silent waits.
    void setMuted(bool muted) { muted_ = muted; }

    // Called by the main before the game runs; onCtrlC is called, on the
    // game's thread, when Ctrl-C comes as a key, and must not return.
    void setCtrlC(void (*onCtrlC)()) { onCtrlC_ = onCtrlC; }

    // Called by the main before the game runs; wanted is the window the
    // game asked for as the binding keeps it (windows/binding.h), read
    // under the console lock, and must outlive its use. Without it, or
    // while it is zero, no notice is ever shown.
    void setWantedWindow(const WindowSize* wanted) { wanted_ = wanted; }

    // The console's wording of the notice's first line.
    static constexpr const char* kPlea = "Enlarge the window; Ctrl-C leaves";

private:
    void waitUntilTheWindowFits();

    bool muted_ = false;
    host::sound::ToneBeat beat_;  // where the last tone ended, and when it returned
    void (*onCtrlC_)() = nullptr;
    const WindowSize* wanted_ = nullptr;
    bool afterPrefix_ = false;  // the last byte read was 0 or 224
    void* notice_ = nullptr;  // the notice's screen buffer, made when first needed
};

// Called after a screen buffer is made the one shown;
// writes the cells of its window again, as they are. A console in a
// terminal (Wine's) repaints only cells written, not a buffer newly shown.
void showWhole(void* buffer);

// Called by keyWaiting's look-ahead and by tests;
// whether a key that _getch gives as two bytes (an arrow, the other keys of
// the cursor block, a function key) waits among every input record pending
// on the console input in, however many other records come first.
bool twoByteKeyWaiting(void* in);

}  // namespace windows
