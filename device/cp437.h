// Code page 437 as Unicode: one table for every host that shows the screen.
#pragma once

#include <string>

namespace device {

// The Unicode code point of each code page 437 byte; 0x00 is U+0000.
extern const char32_t kCp437ToUnicode[256];

// The code point a byte shows as on the screen: 0x00 as a blank.
inline char32_t cp437Shown(unsigned char byte) { return byte == 0 ? U' ' : kCp437ToUnicode[byte]; }

// Appends code point cp to out as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace device
