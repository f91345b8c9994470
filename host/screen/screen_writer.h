// The screen writer: what a terminal should show in, the bytes that make it
// show that out. Pure: no terminal, no terminfo, no system call, so it runs
// anywhere bytes are wanted (the terminal host, a recording of a game) and
// its tests give it capability strings of their own.
//
// It keeps what the terminal shows and sends only what differs: the cells
// that changed, a colour code only where the colour changes, the cheapest
// cursor motion to the next changed cell (counting the bytes of each way:
// carriage return and line feed, relative moves, an absolute move, or
// writing again the cells in between), the cursor's visibility and place,
// and the title. A frame that changes nothing gives no bytes at all.
//
// Usage:
//     ScreenWriter w(capabilities, glyphs);
//     std::string out;
//     w.write(frame, out);   // out: the bytes to send, in one write
//     ...
//     w.forget();            // the terminal was handed back meanwhile
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host::screen {

// How the console's sixteen colours are shown: one case for each kind of
// terminal, chosen once, by colourScheme(), for the writer's pen and for
// which of the terminal's strings are read at all.
enum class ColourScheme {
    kSixteen,     // 16 colours or more: each console colour one of the terminal's
    kEight,       // 8 to 15: a bright colour is its dark one, drawn bold
    kNone,        // fewer: no colour codes, bright text drawn bold
    kMonochrome,  // the user wants none (NO_COLOR): as kNone, whatever the terminal
                  // shows, and not even the user's colours are sent back
};

// Called by the terminal host's terminfo part, once the entry is read;
// returns the scheme for a terminal of `colours` colours (terminfo's
// count; 0 or less: none), or kMonochrome when the user wants no colour.
constexpr ColourScheme colourScheme(int colours, bool monochrome) {
    if (monochrome) return ColourScheme::kMonochrome;
    if (colours >= 16) return ColourScheme::kSixteen;
    if (colours >= 8) return ColourScheme::kEight;
    return ColourScheme::kNone;
}

// What the writer may send, as the terminal's entry gives it (terminfo's
// capability names in brackets). Strings with parameters use terminfo's
// notation (%p1%d...); every string is ready to send otherwise (padding
// resolved). An empty string: the terminal lacks it.
struct Capabilities {
    std::string clear;            // [clear] clear the screen, cursor home
    std::string cup;              // [cup] cursor to row %p1, column %p2 (required)
    std::string home;             // [home] cursor to the top left corner
    std::string cr;               // [cr] to column 0
    std::string hpa, vpa;         // [hpa] [vpa] to column / row %p1
    std::string cuf, cub;         // [cuf] [cub] %p1 columns right / left
    std::string cud, cuu;         // [cud] [cuu] %p1 rows down / up
    std::string cuf1, cub1;       // [cuf1] [cub1] one column right / left
    std::string cud1, cuu1;       // [cud1] [cuu1] one row down / up
    std::string cursorOff;        // [civis] none: the cursor waits bottom right
    std::string cursorOn;         // [cnorm]
    std::string reset;            // [sgr0] every attribute off
    std::string bold;             // [bold]
    std::string fg[16], bg[16];   // text and background colour, by console colour
    ColourScheme colours = ColourScheme::kSixteen;  // how fg and bg are used
    std::string titleBegin;       // before the title's text; empty: no title
    std::string titleEnd;         // after it
    std::string bellSound;        // [bel] the bell; empty: none
    bool skipLastCell = false;    // writing the bottom right cell would scroll
};

// The terminal's number for console colour c: console colour bit 0 is
// blue and bit 2 red, the terminal's the other way round.
constexpr int ansiColour(int c) { return (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1); }

// Called by whoever writes for a terminal it cannot ask (a recording of a
// game to be played back later);
// returns the strings of an xterm (terminfo's xterm-256color), which every
// terminal emulator of today takes: 16 colours, the xterm title sequence.
Capabilities xtermCapabilities();

// One cell of the terminal as wanted: a byte, shown as the glyph table
// says, and a console attribute of 8 bits (low nibble the text colour, high
// nibble the background).
struct TerminalCell {
    unsigned char ch = ' ';
    std::uint8_t attr = 0x00;
    bool operator==(const TerminalCell&) const = default;
};

// Where the cursor stands, in terminal cells from the top left corner.
struct Cursor {
    bool visible = false;
    int row = 0, col = 0;
};

// What the terminal should show: rows by cols cells, row after row.
struct Frame {
    int rows = 0, cols = 0;
    std::span<const TerminalCell> cells;
    Cursor cursor;
    std::string_view title;  // the bytes between titleBegin and titleEnd
    // The rows whose cells may differ from the last frame's: a flag per
    // frame row, nonzero where they may (the compositor's record of
    // change); the caller's promise, which spares the writer comparing the
    // rest. Empty (or shorter than the frame): every row.
    std::span<const std::uint8_t> changedRows;
    bool bell = false;  // sound the bell after the frame
};

class ScreenWriter {
public:
    // glyphs: the bytes that show each cell byte, each one cell wide.
    ScreenWriter(Capabilities caps, const std::array<std::string, 256>& glyphs);

    // Called once per frame;
    // appends to out the bytes that take the terminal from what it shows to
    // the frame, and from then on takes the frame as what it shows. A frame
    // of another size than the last one starts afresh, as after forget():
    // the screen cleared and every cell written. The title is sent when it
    // differs from the one sent last (after forget(), when it is not empty).
    void write(const Frame& frame, std::string& out);

    // Called when nothing on the terminal can be trusted any more (after a
    // stop and continue, or once the terminal was given back); the next
    // frame is written whole, the cursor's state and the title included.
    void forget();

    const Capabilities& capabilities() const { return caps_; }

private:
    void moveTo(int row, int col, std::string& out);
    void pen(std::uint8_t attr, std::string& out);
    bool horizontal(int row, int from, int to, std::string& out) const;
    bool vertical(int from, int to, std::string& out) const;
    std::size_t againCost(int row, int a, int b, std::size_t limit) const;
    void again(int row, int a, int b, std::string& out) const;
    const std::string& withParameter(int which, int n) const;

    Capabilities caps_;
    std::array<std::string, 256> glyphs_;
    int rows_ = 0, cols_ = 0;
    std::vector<TerminalCell> shown_;
    bool fresh_ = true;           // nothing shown is known: clear, write all
    int penRow_ = -1, penCol_ = -1;  // -1: unknown (after the last column)
    int penAttr_ = -1;            // -1: unknown
    int cursorShown_ = -1;        // -1 unknown, 0 hidden, 1 visible
    bool titleKnown_ = false;
    std::string titleShown_;
    // hpa vpa cuf cub cud cuu by n, sized with the frame, so that a string
    // handed out stays where it is.
    mutable std::vector<std::string> cache_[6];
    std::string absolute_, relative_;            // moveTo's candidates, kept for their room
};

}  // namespace host::screen
