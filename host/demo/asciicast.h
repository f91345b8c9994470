// The asciicast version 2 format, which terminal-recording players read:
// a header line, a JSON object with the terminal's size, then one event
// line per piece of output, [seconds, "o", "bytes the terminal received"].
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::demo {

// Returns text as a JSON string, quotes included: '"' and '\' escaped,
// control bytes as \n, \t... or \u00XX, and UTF-8 kept as it is. A byte
// that is not part of well-formed UTF-8 becomes U+FFFD, as players decode
// the stream, so the line is always valid JSON.
std::string jsonString(std::string_view text);

// Returns the header line: {"version": 2, "width": W, "height": H, ...},
// with the title and the terminal type the cast was drawn for.
std::string castHeader(int width, int height, std::string_view title, std::string_view term);

// Returns one output event's line, at ms milliseconds from the start (in
// seconds with three decimals, exactly: no float rounding).
std::string castOutput(std::uint64_t ms, std::string_view bytes);

}  // namespace host::demo
