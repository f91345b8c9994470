// A cell of the console window by column and row, as the tests name the
// places of the maze (the player's start (15,21), a ghost's home, ...).
#pragma once

#include <ostream>

namespace support {

struct Cell {
    int x = 0, y = 0;
    bool operator==(const Cell&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Cell& c) { return out << "(" << c.x << "," << c.y << ")"; }

}  // namespace support
