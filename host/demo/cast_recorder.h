// A run drawn as an asciicast: the screen as the terminal host draws it, by
// its own screen writer, on a terminal just large enough for every console
// window of the run (each window centred, as the host centres it, the rest
// black), each frame at its virtual time. The terminal's capability strings
// are fixed (the screen writer's xterm ones), never read from terminfo, so
// a run gives the same cast on every machine, and every cell's glyph is its
// UTF-8 picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/console_model.h"
#include "host/screen/screen_writer.h"

namespace host::demo {

// The terminal a cast is drawn for: the screen writer's xterm strings.
inline constexpr const char* kCastTerm = "xterm-256color";

class CastRecorder {
public:
    // Called whenever the device is presented, with the virtual time;
    // keeps what the terminal host would show then.
    void present(const device::ConsoleModel& device, std::uint64_t ms);

    // Called at the end of the run;
    // returns the whole cast: the header, then one event per frame that
    // changed what the terminal shows.
    std::string cast() const;

private:
    struct Shot {
        std::uint64_t ms = 0;
        int width = 0, height = 0;
        std::vector<screen::Cell> cells;  // the window's, row after row
        screen::Cursor cursor;            // within the window
        std::string title;
        unsigned long bells = 0;
        bool sameScreen(const Shot& o) const;
    };
    std::vector<Shot> shots_;
};

}  // namespace host::demo
