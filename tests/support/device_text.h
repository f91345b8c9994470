// The text of the console device, for tests that drive the console layer or
// the game's routines in this process (the runner's frames have
// support::Frame::cells).
#pragma once

#include <string>

#include "device/console_device.h"

namespace support {

// The characters of row y from column x, n cells, as code page 437 bytes.
inline std::string cellsAt(int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(device::consoleDevice().cell(x + i, y).ch);
    return s;
}

}  // namespace support
