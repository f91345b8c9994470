// The compositor: what a terminal of any size shows of the console device.
// The console window is centred on the terminal, the rest of it black, and a
// status line goes on the terminal's last row when that row lies below the
// window; while the terminal is smaller than the window, a notice with the
// size it needs stands instead (host/screen/notice.h). Every host that
// shows the device on a terminal (the terminal itself, a cast, a page)
// composes with it.
//
// It is the one record of what changed between two frames. A Composition
// keeps the terminal's cells and the point of the device's history it was
// composed at (device/console_model.h counts changes per row); the next
// compose copies only the window's rows the device changed since, and flags
// only those for the screen writer to compare. Anything else that moves (the
// window, the terminal's size, the status line, another device) composes
// the whole terminal again.
//
// Bounded at any size: a terminal larger than kMostCols by kMostRows (more
// than any screen shows) is composed as its top left kMostCols by kMostRows,
// the window centred there, the status line on its last row; the rest is
// left as the screen writer's clear leaves it, never written. So what a
// frame keeps, and what a writer keeps and sends for it, stays within a few
// megabytes however large the terminal says it is (65535 by 65535 included).
//
// Pure: no terminal, no clock, no system call.
//
// Usage:
//     Composition c;
//     compose(device, Target(rows, cols, status), c);
//     writer.write(c.frame(), out);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/console_model.h"
#include "host/screen/screen_writer.h"

namespace host::screen {

// The most of a terminal a frame covers.
inline constexpr int kMostRows = 512, kMostCols = 1024;

// The terminal the device is composed for.
struct Target {
    // rows by cols cells. status: ASCII, for the last row while it lies
    // below the window, cut to the terminal's width (empty: black there).
    // utf8: the terminal shows UTF-8, so the title keeps its code page 437
    // letters. plea: the notice's first line, above the sizes (what the
    // player can do about a terminal too small).
    Target(int rows, int cols, std::string_view status = {}, bool utf8 = true,
           std::string_view plea = "Enlarge the terminal")
        : rows(rows), cols(cols), status(status), utf8(utf8), plea(plea) {}

    int rows, cols;
    std::string_view status;
    bool utf8;
    std::string_view plea;
};

class Composition {
public:
    // The frame composed last, for the screen writer; valid until the next
    // compose.
    Frame frame() const;

    // The too-small notice stands in place of the window.
    bool notice() const { return notice_; }

    // The next compose copies the whole window again (for a caller whose
    // device may have changed in ways the history cannot tell).
    void forget() { composed_ = false; }

private:
    friend void compose(const device::ConsoleModel& device, const Target& target, Composition& c);

    int rows_ = 0, cols_ = 0;
    std::vector<TerminalCell> cells_;
    std::vector<std::uint8_t> changed_;  // per terminal row: composed anew
    Cursor cursor_;
    std::string title_;
    bool bell_ = false;
    bool notice_ = false;

    // Where the cells came from: rows of that device changed after that
    // count are copied again.
    bool composed_ = false;
    const device::ConsoleModel* device_ = nullptr;
    std::uint64_t history_ = 0, changes_ = 0;
    device::Rect window_{};
    std::string status_;
    std::string titleSource_;
    bool titleUtf8_ = true;
    unsigned long bells_ = 0;
};

// Composes into c what a terminal of target's size shows of device. A bell
// rung on the device since the last compose sets the frame's bell.
void compose(const device::ConsoleModel& device, const Target& target, Composition& c);

}  // namespace host::screen
