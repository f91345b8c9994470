/*
 * Models a console as one row-major vector of w_ * h_ cells, into which bytes go one at a time
 * through put. Control bytes move the cursor, and other bytes fill the cell under it with the
 * current attribute. Scrolling happens in newline, when the cursor is already on the last row.
 */
#include "tests/model/screen.h"

#include <algorithm>

namespace model {

Screen::Screen() {
    w_ = 80;
    h_ = 25;
    cells_.assign(static_cast<std::size_t>(w_ * h_), Cell{' ', 0x0F});
}

void Screen::mode(int w, int h) {
    w_ = w;
    h_ = h;
    cells_.assign(static_cast<std::size_t>(w_ * h_), Cell{' ', attr_});
    cx_ = cy_ = 0;
}

void Screen::cls() {
    std::fill(cells_.begin(), cells_.end(), Cell{' ', attr_});
    cx_ = cy_ = 0;
}

void Screen::color(std::uint8_t attribute) {
    attr_ = attribute;
    for (Cell& c : cells_) c.attr = attribute;
}

void Screen::gotoxy(int x, int y) {
    cx_ = x;
    cy_ = y;
}

void Screen::textcolor(int c) { attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | (c & 0x0F)); }

void Screen::newline() {
    cx_ = 0;
    if (cy_ + 1 < h_) {
        ++cy_;
        return;
    }
    // The last row scrolls the buffer up by one; the new row is blank.
    std::move(cells_.begin() + w_, cells_.end(), cells_.begin());
    std::fill(cells_.end() - w_, cells_.end(), Cell{' ', attr_});
}

void Screen::put(unsigned char b) {
    switch (b) {
    case '\n': newline(); return;
    case '\r': cx_ = 0; return;
    case '\b': cx_ = std::max(0, cx_ - 1); return;
    // From column 3 the stop is 8; from 75 at width 80 it would be 80, held at 79.
    case '\t': cx_ = std::min(w_ - 1, (cx_ / 8 + 1) * 8); return;
    case '\a': return;
    default: break;
    }
    // gotoxy stores what it is given, so a cursor off the grid is caught here.
    if (cx_ < 0 || cy_ < 0 || cx_ >= w_ || cy_ >= h_) return;
    cells_[index(cx_, cy_)] = Cell{b, attr_};
    // Without wrap the cursor stays on the last column.
    if (cx_ + 1 < w_) ++cx_;
}

}  // namespace model
