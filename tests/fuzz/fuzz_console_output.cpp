// The console model's output, processed or not, with or without wrap: any
// bytes, written at any cursor into a buffer of any size, leave the cursor in
// the buffer and each character where the cursor stood.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "device/console_model.h"

namespace {

using device::ConsoleModel;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_console_output: %s\n", what);
    std::abort();
}

bool inside(const ConsoleModel& m) {
    const device::Rect& w = m.window();
    return m.cursorX() >= 0 && m.cursorX() < m.bufferWidth() && m.cursorY() >= 0 &&
           m.cursorY() < m.bufferHeight() && w.left >= 0 && w.top >= 0 &&
           w.right < m.bufferWidth() && w.bottom < m.bufferHeight() &&
           m.cells().size() == static_cast<std::size_t>(m.bufferWidth()) *
                                   static_cast<std::size_t>(m.bufferHeight());
}

bool acts(unsigned char ch) { return ch == '\r' || ch == '\n' || ch == '\b' || ch == '\a' || ch == '\t'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    ConsoleModel m;
    // Any size a console takes, the widest and tallest included, kept to a
    // number of cells a run can afford.
    const int w = fdp.ConsumeBool() ? device::kMaxBufferSide : fdp.ConsumeIntegralInRange(1, 300);
    const int h = w > 300 ? fdp.ConsumeIntegralInRange(1, 3) : fdp.ConsumeIntegralInRange(1, 300);
    m.setWindow({0, 0, 0, 0});
    check(m.setBufferSize(w, h), "a buffer size in range was refused");
    m.setCursorPosition(fdp.ConsumeIntegralInRange(0, w - 1), fdp.ConsumeIntegralInRange(0, h - 1));
    check(!m.setCursorPosition(fdp.ConsumeIntegralInRange(-5, -1), 0), "a cursor left of the buffer");
    check(!m.setCursorPosition(0, h + fdp.ConsumeIntegralInRange(0, 5)), "a cursor below the buffer");
    m.setOutputMode(fdp.ConsumeIntegral<int>());
    m.setAttribute(fdp.ConsumeIntegral<std::uint16_t>());
    check(inside(m), "set-up left the cursor outside");

    while (fdp.remaining_bytes() > 0) {
        if (fdp.ConsumeIntegralInRange(0, 15) == 0) {
            m.setOutputMode(fdp.ConsumeIntegral<int>());
            continue;
        }
        const unsigned char ch = fdp.ConsumeIntegral<unsigned char>();
        const int x = m.cursorX(), y = m.cursorY();
        const bool processed = (m.outputMode() & device::kProcessedOutput) != 0;
        const unsigned long bells = m.bells();
        m.write(ch);
        check(m.bells() - bells == (processed && ch == '\a' ? 1u : 0u), "only a processed BEL rings");
        check(inside(m), "the cursor left the buffer");
        if (!processed || !acts(ch)) {
            // Where the cursor stood, or one row up if the last cell of the
            // buffer wrapped and the buffer scrolled (gone, with one row).
            const bool wrap = (m.outputMode() & device::kWrapAtEol) != 0;
            const bool scrolled = wrap && x == w - 1 && y == h - 1;
            if (!scrolled || h > 1) {
                const device::Cell& c = m.cell(x, scrolled ? y - 1 : y);
                check(c.ch == ch && c.attr == m.attribute(), "the character is not where the cursor stood");
            }
        }
    }
    return 0;
}
