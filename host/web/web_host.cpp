#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "host/keyboard/key_decoder.h"
#include "host/screen/compositor.h"
#include "host/screen/glyphs.h"
#include "host/screen/screen_writer.h"
#include "host/sound/tone_beat.h"

namespace host::web {

namespace {

// ---- The page's side (Module.page, from the page script) ----------------

// The bytes are copied out of the heap: the terminal parses them later.
EM_JS(void, pageWrite, (const char* data, int size), {
    Module.page.write(HEAPU8.slice(data, data + size));
});

EM_JS(void, pageResize, (int cols, int rows), {
    Module.page.resize(cols, rows);
});

EM_JS(void, pageTone, (double hz, double ms, int continues), {
    Module.page.tone(hz, ms, continues != 0);
});

// The first piece typed and not yet taken, at most capacity bytes of it,
// and the time it came; 0 when nothing waits.
EM_JS(int, pageTyped, (unsigned char* buffer, int capacity, double* time), {
    const typed = Module.page.typed;
    if (typed.length == 0) return 0;
    const first = typed[0];
    const n = Math.min(first.bytes.length, capacity);
    HEAPU8.set(first.bytes.subarray(0, n), buffer);
    HEAPF64[time >> 3] = first.time;
    if (n == first.bytes.length) typed.shift();
    else first.bytes = first.bytes.subarray(n);
    return n;
});

EM_ASYNC_JS(void, pageWaitForKey, (double ms), {
    await Module.page.waitForKey(ms);
});

// A promise settled when ms have passed or the page is hidden.
EM_ASYNC_JS(void, pageSleep, (double ms), {
    await Module.page.sleep(ms);
});

EM_JS(int, pageHidden, (), {
    return Module.page.hidden ? 1 : 0;
});

// Settled once the page is shown again and the player has pressed a key or
// tapped it; the page says meanwhile that the game is held, and drops that
// key.
EM_ASYNC_JS(void, pageGoOn, (), {
    await Module.page.goOn();
});

// ---- Time ------------------------------------------------------------------

// The page's monotonic clock, in milliseconds.
double pageNow() { return emscripten_get_now(); }

// A clock's reading (milliseconds) as the tones' beat counts time.
sound::BeatTime beatTime(double ms) {
    return std::chrono::duration_cast<sound::BeatTime>(std::chrono::duration<double, std::milli>(ms));
}

}  // namespace

struct WebHost::Impl {
    screen::Composition composition;
    screen::ScreenWriter writer{screen::xtermCapabilities(), screen::utf8Glyphs()};
    std::string bytes;  // one frame's
    int rows = 0, cols = 0;

    keyboard::KeyQueue keys;

    // The time the game was held while the page was hidden: the host's
    // clock leaves it out, so a pause or tone under way when the page was
    // hidden goes on after the hold for what was left of it.
    double heldMs = 0;
    double now() const { return pageNow() - heldMs; }

    // Called by every wait (a pause, a tone, a key wait) before and after
    // it gives the page its loop; returns at once while the page is shown.
    // A hidden page holds the game, as a terminal's Ctrl-Z does where
    // nothing can take the terminal meanwhile: the picture stays, the page
    // says so, and the next key or tap once it is shown goes on; the game
    // never sees that key.
    void holdWhileHidden() {
        if (!pageHidden()) return;
        const double from = pageNow();
        pageGoOn();
        heldMs += pageNow() - from;
    }

    // Gives the page its event loop back until the host's clock reaches t;
    // never returns early.
    void sleepUntil(double t) {
        for (;;) {
            holdWhileHidden();
            const double left = t - now();
            if (left <= 0) return;
            pageSleep(std::min(std::ceil(left), 1e9));
        }
    }

    // When a tone continues the last one (the terminal's tone player keeps
    // the same beat), on the host's clock.
    sound::ToneBeat beat;

    // Feeds the keys typed since the last look, each piece with its time,
    // while none is ready or a partial sequence waits for its rest: the
    // page's queue is the bounded buffer (web/page.js), this one holds at
    // most a piece beyond what the game has not read.
    void takeTyped() {
        unsigned char buffer[256];
        double time = 0;
        while (keys.empty() || keys.deadline()) {
            const int n = pageTyped(buffer, sizeof buffer, &time);
            if (n == 0) break;
            // On the host's clock.
            const auto at = static_cast<std::int64_t>(time - heldMs);
            keys.feed(std::span<const unsigned char>(buffer, static_cast<std::size_t>(n)), at);
            // Decoded as of its own arrival: a sequence whose rest came
            // next is still whole.
            keys.settle(at);
        }
        keys.settle(static_cast<std::int64_t>(now()));
    }
};

WebHost::WebHost() : impl_(std::make_unique<Impl>()) {}

WebHost::~WebHost() = default;

void WebHost::present(const device::ConsoleModel& device) {
    Impl& h = *impl_;
    const device::Rect& window = device.window();
    if (window.width() != h.cols || window.height() != h.rows) {
        h.cols = window.width();
        h.rows = window.height();
        pageResize(h.cols, h.rows);  // the writer starts afresh at the new size
    }
    screen::compose(device, screen::Target(h.rows, h.cols), h.composition);
    h.writer.write(h.composition.frame(), h.bytes);
    if (h.bytes.empty()) return;
    pageWrite(h.bytes.data(), static_cast<int>(h.bytes.size()));
    h.bytes.clear();
}

bool WebHost::keyWaiting() {
    impl_->takeTyped();
    return !impl_->keys.empty();
}

int WebHost::readKey(bool) {
    Impl& h = *impl_;
    for (;;) {
        h.holdWhileHidden();
        h.takeTyped();
        if (!h.keys.empty()) {
            const int b = h.keys.front();
            h.keys.pop();
            return b;
        }
        // A partial sequence is decided when it times out; otherwise the
        // page wakes the game when a key comes (or the page is hidden).
        const auto deadline = h.keys.deadline();
        pageWaitForKey(deadline ? std::max(0.0, static_cast<double>(*deadline) - h.now()) : -1.0);
    }
}

void WebHost::pause(unsigned long ms) { impl_->sleepUntil(impl_->now() + static_cast<double>(ms)); }

void WebHost::tone(unsigned long hz, unsigned long ms) {
    Impl& h = *impl_;
    h.holdWhileHidden();
    const sound::BeatTone t = h.beat.place(beatTime(h.now()), ms);
    // Silent where the page has no sound; the game's time is the same.
    if (t.ms > 0) pageTone(static_cast<double>(hz), static_cast<double>(t.ms), t.continues);
    // The page's timers wait at most 2^31 - 1 ms: a longer tone is waited
    // out a piece at a time. A hold meanwhile leaves what was left of the
    // wait for after it (the sound itself, already handed to the page, is
    // not held).
    while (const unsigned long left = t.msLeft(beatTime(h.now()))) {
        pageSleep(static_cast<double>(std::min(left, 1000000000ul)));
        h.holdWhileHidden();
    }
    h.beat.returned(t, beatTime(h.now()));
}

}  // namespace host::web
