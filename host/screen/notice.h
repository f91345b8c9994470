// The notice that stands in place of the console window while the screen
// that shows it is too small: a plea (what the player can do about it)
// above the size the window needs beside the size the screen has, each line
// centred, grey on black. One layout for every screen that shows it: the
// compositor's terminals (host/screen/compositor.h) and the real Windows
// console's own screen buffer (windows/console_host.cpp).
//
// Pure: no terminal, no console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::screen {

// Grey on black, as a console's own text; the rest of the screen is black
// (blanks of attribute 0).
inline constexpr std::uint8_t kNoticeAttr = 0x07;

struct CellSize {
    int cols = 0, rows = 0;
};

struct NoticeLine {
    int row = 0, col = 0;
    std::string text;  // cut to the screen's width
};

// Called by compose and by the real Windows console's host;
// returns the notice's lines (top to bottom) for a window of needs on a
// screen that says it has has, laid out on the shown cells of it (a
// compositor shows no more than its bound; negative sizes count as none):
// the plea above the sizes, or on a single row the sizes alone; none on no
// row.
std::vector<NoticeLine> noticeLines(CellSize needs, CellSize has, CellSize shown, std::string_view plea);

}  // namespace host::screen
