// How each code page 437 byte shows on the terminal: its Unicode picture in
// UTF-8 where the locale's character set is UTF-8 and the picture takes one
// cell; otherwise line drawing from the terminal's alternate set and ASCII
// look-alikes ('#' for blocks, '@' and 'G' for the smileys).
#pragma once

#include <array>
#include <string>
#include <string_view>



namespace host::screen {

// A terminal's line-drawing set, as its entry gives it: the strings that
// switch to it and back (terminfo's smacs and rmacs), and its pairs of a
// VT100 letter and what to send for it (acsc). Empty: none.
struct LineDrawing {
    std::string on, off, pairs;
};

// Called by the terminal host at start, once the locale is set;
// returns the bytes that show each byte, every one a single cell wide: in
// UTF-8 where utf8 and oneCell(code point) say the picture takes one cell,
// otherwise a stand-in.
std::array<std::string, 256> glyphTable(bool utf8, const LineDrawing& acs, bool (*oneCell)(char32_t));

// Called for a terminal known to show UTF-8 one glyph a cell (a recording
// to be played back later, a terminal in a web page);
// returns every byte's Unicode picture in UTF-8.
std::array<std::string, 256> utf8Glyphs();

// Called when the console title changes;
// returns the title's bytes as the title sequence may carry them (control
// bytes dropped, as they would end it early).
std::string titleBytes(std::string_view title, bool utf8);

}  // namespace host::screen
