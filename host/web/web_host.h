// The browser host: the console device on a web page's terminal (xterm.js),
// keys typed into it, the page's clock and tones through WebAudio. Built
// with emscripten, ASYNCIFY: every wait gives the page back its event loop
// (a promise of the page's), so the game's blocking calls stay blocking
// calls. It knows nothing of the game.
//
// A hidden page holds the game in its next wait (a pause, a tone, a key
// wait), as a terminal's Ctrl-Z holds it where nothing can take the
// terminal: the picture stays, the page says the game is held, and the
// first key or tap once the page is shown again goes on, unseen by the
// game. The host's clock leaves the held time out: the wait under way goes
// on for what was left of it, and no tick is lost or doubled.
//
// The page's terminal is kept exactly the size of the console window, so
// the compositor places the window at its top left corner; the page scales
// the terminal to fit the browser window. A frame is composed and written
// by the same compositor and screen writer as on a real terminal (xterm's
// strings, every glyph in UTF-8) and handed to the terminal in one call;
// the console title reaches the terminal as xterm's title sequence, which
// the page shows as its own title.
//
// What it calls in the page is the page script's object Module.page (see
// web/page.js, which says what each member does):
//   write(bytes)               one frame's bytes, for term.write
//   resize(cols, rows)         the terminal's new size
//   tone(hz, ms, continues)    a square wave; continues: it follows the
//                              last tone without a gap
//   typed                      [{bytes, time}]: what was typed, in order,
//                              with the page clock's time (performance.now);
//                              at most 4096 bytes, the page drops the rest
//   waitForKey(ms)             a promise, settled when a key comes, ms
//                              have passed (ms < 0: no time limit) or the
//                              page is hidden
//   sleep(ms)                  a promise, settled when ms have passed or
//                              the page is hidden
//   hidden                     true while the page is hidden
//   goOn()                     a promise, settled at the first key or tap
//                              once the page is shown; that key is not
//                              typed. Meanwhile the page says the game is
//                              held
#pragma once

#include <memory>

#include "device/host.h"

namespace host::web {

class WebHost final : public device::Host {
public:
    WebHost();
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    void present(const device::ConsoleModel& device) override;
    bool keyWaiting() override;
    int readKey(bool echoed) override;
    void pause(unsigned long ms) override;
    void tone(unsigned long hz, unsigned long ms) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host::web
