// Runs gobbla-headless on a key script and reads its record stream, so that
// tests can ask for a cell, a row, a score or a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cell.h"

namespace support {

struct Frame {
    std::uint64_t t = 0;
    std::string at;                 // "getch", "getche", "sleep:150", "end"
    int width = 0, height = 0;
    int cursorX = 0, cursorY = 0;
    std::vector<std::u32string> text;   // one row per line, as code points
    std::vector<std::string> attrs;     // one row per line, 2 hex digits a cell

    char32_t ch(int x, int y) const { return text.at(y).at(x); }
    int attr(int x, int y) const;       // attribute byte of cell (x, y)
    std::string row(int y) const;       // row y as UTF-8
    // The UTF-8 text of columns [x, x + n) of row y.
    std::string cells(int x, int y, int n) const;
};

struct Beep {
    std::uint64_t t = 0;
    int hz = 0;
    int ms = 0;
};

struct Run {
    int status = -1;                // exit status of the runner
    std::string out, err;           // raw standard output and error
    std::vector<std::string> titles;
    std::vector<Beep> beeps;
    std::vector<Frame> frames;
    std::uint64_t endT = 0;
    std::string endReason;          // "exit", "blocked", "max-ms", "end-mark"; "" if absent
    std::optional<int> endCode;
    bool parsed = false;            // the stream followed the record format

    const Frame& last() const { return frames.back(); }
    // Frames recorded at the given point ("sleep:150", "getch", ...).
    std::vector<const Frame*> framesAt(const std::string& at) const;
};

// Reading a frame of play: the maze and what stands on it take rows 0 to 26,
// the status lines 27 to 29.
inline constexpr int kMazeRows = 27;
// The maze cells showing glyph, row by row, left to right.
std::vector<Cell> cellsShowing(const Frame& f, char32_t glyph);
// The dots and pellets shown in the maze.
int dotsShown(const Frame& f);

// Path of the gobbla-headless binary under test (set by CMake).
std::string headlessPath();

// Runs gobbla-headless with args and the script on standard input.
Run runHeadless(const std::string& script, const std::vector<std::string>& args = {});

// Parses a record stream; sets parsed to false at the first malformed line.
void parseRecords(const std::string& out, Run& run);

}  // namespace support
