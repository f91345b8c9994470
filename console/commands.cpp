// The console's own commands. They are run here, on the console model, on
// every host: no shell is ever started, so no text handed to system() can
// run a program.
#include <cstdint>
#include <cstring>
#include <iostream>

#include "console/host/host.h"
#include "console/platform.h"

namespace ic::platform {
namespace {

using host::ConsoleModel;

long allCells(const ConsoleModel& m) { return static_cast<long>(m.bufferWidth()) * m.bufferHeight(); }

// Blank every cell in the current attribute, cursor home.
void clearScreen(ConsoleModel& m) {
    m.fillCharacter(' ', allCells(m), 0, 0);
    m.fillAttribute(m.attribute(), allCells(m), 0, 0);
    const host::Rect w = m.window();
    m.setWindow(host::Rect{0, 0, w.width() - 1, w.height() - 1});
    m.setCursorPosition(0, 0);
}

// Buffer and window become cols by lines; refused beyond the largest window.
bool setSize(ConsoleModel& m, int cols, int lines) {
    if (cols > m.largestWidth() || lines > m.largestHeight()) return false;
    m.setWindow(host::Rect{0, 0, 0, 0});
    if (!m.setBufferSize(cols, lines)) return false;
    m.setWindow(host::Rect{0, 0, cols - 1, lines - 1});
    clearScreen(m);
    return true;
}

// The whole screen takes the attribute, and so does later output.
void setColours(ConsoleModel& m, std::uint16_t attr) {
    m.setAttribute(attr);
    m.fillAttribute(attr, allCells(m), 0, 0);
}

struct Command {
    const char* text;
    void (*run)(ConsoleModel&);
};

const Command kCommands[] = {
    {"@mode con cols=50 lines=25", [](ConsoleModel& m) { setSize(m, 50, 25); }},
    {"@mode con cols=30 lines=31", [](ConsoleModel& m) { setSize(m, 30, 31); }},
    {"CLS", [](ConsoleModel& m) { clearScreen(m); }},
    {"Color 08", [](ConsoleModel& m) { setColours(m, 0x08); }},
    {"Color 0E", [](ConsoleModel& m) { setColours(m, 0x0E); }},
};

}  // namespace

int system(const char* command) {
    if (!command) return 1;
    std::cout.flush();
    host::Host& h = consoleHost();
    h.present();
    for (const Command& c : kCommands) {
        if (std::strcmp(command, c.text) == 0) {
            c.run(h.screen());
            return 0;
        }
    }
    return 1;
}

}  // namespace ic::platform
