// How each code page 437 byte shows on the terminal: its Unicode picture in
// UTF-8 where the locale's character set is UTF-8 and the picture takes one
// cell; otherwise line drawing from the terminal's alternate set and ASCII
// look-alikes ('#' for blocks, '@' and 'G' for the smileys).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/host/terminal/terminfo.h"

namespace ic::host::tty {

// Called by the terminal host at start, once the locale is set;
// returns the bytes that show each byte, every one a single cell wide.
std::array<std::string, 256> glyphTable(bool utf8, const TerminalEntry& entry);

// Called by the terminal host when the console title changes;
// returns the title's bytes as the title sequence may carry them (control
// bytes dropped, as they would end it early).
std::string titleBytes(std::string_view title, bool utf8);

}  // namespace ic::host::tty
