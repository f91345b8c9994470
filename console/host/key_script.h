// Key scripts: one line per moment, "TIME TOKEN...", TIME in virtual
// milliseconds, each TOKEN a byte (decimal or 0x hex) or a key name.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace ic::host {

struct KeyEvent {
    std::uint64_t time = 0;
    unsigned char byte = 0;
    bool operator==(const KeyEvent&) const = default;
};

// Reads a whole script into events in script order. On a bad line returns
// false and sets error to "line N: why".
bool parseKeyScript(std::istream& in, std::vector<KeyEvent>& events, std::string& error);

}  // namespace ic::host
