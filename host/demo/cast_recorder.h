// A run drawn as an asciicast as it goes: the screen as a terminal host
// shows it, by the same compositor and screen writer, on a terminal of a
// size given in advance (each console window centred, the rest black), each
// frame at its virtual time. The terminal's capability strings are fixed
// (the screen writer's xterm ones), never read from terminfo, so a run gives
// the same cast on every machine, and every cell's glyph is its UTF-8
// picture. Nothing is kept but the terminal's current picture, so a cast of
// any length takes the same memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "device/console_model.h"
#include "host/screen/compositor.h"
#include "host/screen/screen_writer.h"

namespace host::demo {

// The terminal a cast is drawn for: the screen writer's xterm strings.
inline constexpr const char* kCastTerm = "xterm-256color";

class CastRecorder {
public:
    // cols by rows: the terminal, large enough for every window of the run.
    // out: where the cast's lines go, each whole, as they are made.
    CastRecorder(int cols, int rows, std::function<void(std::string_view)> out);

    // Called whenever the device is presented, with the virtual time;
    // writes what the terminal shows anew, if anything (the header first).
    void present(const device::ConsoleModel& device, std::uint64_t ms);

    // Called at the end of the run, with its virtual time; leaves the
    // terminal as a cast's viewer had it before (the colours reset, the
    // cursor shown again, at the start of the last row, out of the
    // picture's way), or writes the header alone if nothing else was.
    void finish(std::uint64_t ms);

private:
    void header(std::string_view title);

    int cols_, rows_;
    std::function<void(std::string_view)> out_;
    bool started_ = false;
    screen::Composition composition_;
    screen::ScreenWriter writer_;
    std::string bytes_;
};

}  // namespace host::demo
