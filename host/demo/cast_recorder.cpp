#include "host/demo/cast_recorder.h"

#include <algorithm>
#include <array>

#include "device/cp437.h"
#include "host/demo/asciicast.h"

namespace host::demo {

namespace {

std::array<std::string, 256> utf8Glyphs() {
    std::array<std::string, 256> g;
    for (int b = 0; b < 256; ++b) device::appendUtf8(g[static_cast<std::size_t>(b)], device::cp437Shown(static_cast<unsigned char>(b)));
    return g;
}

// As the terminal host makes the title's bytes: control bytes dropped.
std::string titleBytes(const std::string& title) {
    std::string t;
    for (const char ch : title) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) continue;
        device::appendUtf8(t, device::kCp437ToUnicode[b]);
    }
    return t;
}

}  // namespace

bool CastRecorder::Shot::sameScreen(const Shot& o) const {
    return width == o.width && height == o.height && cells == o.cells && cursor.visible == o.cursor.visible &&
           cursor.row == o.cursor.row && cursor.col == o.cursor.col && title == o.title && bells == o.bells;
}

void CastRecorder::present(const device::ConsoleModel& device, std::uint64_t ms) {
    Shot s;
    s.ms = ms;
    const device::Rect& w = device.window();
    s.width = w.width();
    s.height = w.height();
    s.cells.reserve(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const device::Cell& c = device.cell(w.left + x, w.top + y);
            s.cells.push_back(screen::Cell{c.ch, static_cast<std::uint8_t>(c.attr & 0xFF)});
        }
    const int cx = device.cursorX() - w.left, cy = device.cursorY() - w.top;
    s.cursor.visible = device.cursorVisible() && cx >= 0 && cy >= 0 && cx < s.width && cy < s.height;
    s.cursor.row = cy;
    s.cursor.col = cx;
    s.title = device.title();
    s.bells = device.bells();
    // Most presents change nothing: keep only what shows something new.
    if (!shots_.empty() && shots_.back().sameScreen(s)) return;
    shots_.push_back(std::move(s));
}

std::string CastRecorder::cast() const {
    int cols = 1, rows = 1;
    for (const Shot& s : shots_) {
        cols = std::max(cols, s.width);
        rows = std::max(rows, s.height);
    }
    std::string title = "Gobbla";
    for (const Shot& s : shots_)
        if (!s.title.empty()) {
            title = titleBytes(s.title);
            break;
        }
    std::string out = castHeader(cols, rows, title, kCastTerm);

    screen::ScreenWriter writer(screen::xtermCapabilities(), utf8Glyphs());
    std::vector<screen::Cell> want(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    unsigned long bells = 0;
    std::string bytes, shownTitle;
    for (const Shot& s : shots_) {
        std::fill(want.begin(), want.end(), screen::Cell{' ', 0x00});
        const int left = (cols - s.width) / 2, top = (rows - s.height) / 2;
        for (int y = 0; y < s.height; ++y)
            std::copy_n(s.cells.begin() + static_cast<std::ptrdiff_t>(y) * s.width, s.width,
                        want.begin() + static_cast<std::ptrdiff_t>(top + y) * cols + left);
        screen::Frame f;
        f.rows = rows;
        f.cols = cols;
        f.cells = want;
        f.cursor = s.cursor;
        f.cursor.row += top;
        f.cursor.col += left;
        shownTitle = titleBytes(s.title);
        f.title = shownTitle;
        bytes.clear();
        writer.write(f, bytes);
        if (s.bells != bells) {
            bells = s.bells;
            bytes += '\a';
        }
        if (!bytes.empty()) out += castOutput(s.ms, bytes);
    }
    return out;
}

}  // namespace host::demo
