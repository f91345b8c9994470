// A console window's size in cells: what the binding keeps of the window
// the game asked for (windows/binding.h) and the real console's host is
// given (windows/console_host.h), neither knowing the other.
#pragma once

namespace windows {

struct WindowSize {
    int width = 0, height = 0;
};

}  // namespace windows
