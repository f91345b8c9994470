// The browser host: the console device on a web page's terminal (xterm.js),
// keys typed into it, the page's clock and tones through WebAudio. Built
// with emscripten, ASYNCIFY: every wait gives the page back its event loop
// (emscripten_sleep), so the game's blocking calls stay blocking calls.
// It knows nothing of the game.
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
//   waitForKey(ms)             a promise, settled when a key comes or ms
//                              have passed (ms < 0: no time limit)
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
