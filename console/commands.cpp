// The console's own commands, run here through the console functions on
// every platform: no shell is ever started, so no text handed to system()
// can run a program.
#include <cstring>

#include "console/platform.h"
#include "console/win32.h"

namespace ic::platform {
namespace {

using namespace win32;

HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

CONSOLE_SCREEN_BUFFER_INFO info() {
    CONSOLE_SCREEN_BUFFER_INFO i;
    GetConsoleScreenBufferInfo(out(), &i);
    return i;
}

DWORD allCells(const CONSOLE_SCREEN_BUFFER_INFO& i) {
    return static_cast<DWORD>(i.dwSize.X) * static_cast<DWORD>(i.dwSize.Y);
}

// Blank every cell in the current attribute, the window to the top of the
// buffer, cursor home.
void clearScreen() {
    const CONSOLE_SCREEN_BUFFER_INFO i = info();
    DWORD done = 0;
    FillConsoleOutputCharacterA(out(), ' ', allCells(i), COORD{0, 0}, &done);
    FillConsoleOutputAttribute(out(), i.wAttributes, allCells(i), COORD{0, 0}, &done);
    const SMALL_RECT top{0, 0, static_cast<SHORT>(i.srWindow.Right - i.srWindow.Left),
                         static_cast<SHORT>(i.srWindow.Bottom - i.srWindow.Top)};
    SetConsoleWindowInfo(out(), TRUE, &top);
    SetConsoleCursorPosition(out(), COORD{0, 0});
}

// Buffer and window become cols by lines; refused beyond the largest window.
void setSize(SHORT cols, SHORT lines) {
    const COORD largest = GetLargestConsoleWindowSize(out());
    if (cols > largest.X || lines > largest.Y) return;
    // A buffer may not be smaller than its window: the window shrinks first.
    const SMALL_RECT cell{0, 0, 0, 0};
    SetConsoleWindowInfo(out(), TRUE, &cell);
    if (!SetConsoleScreenBufferSize(out(), COORD{cols, lines})) return;
    const SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(lines - 1)};
    SetConsoleWindowInfo(out(), TRUE, &window);
    clearScreen();
}

// The whole screen takes the attribute, and so does later output.
void setColours(WORD attribute) {
    SetConsoleTextAttribute(out(), attribute);
    DWORD done = 0;
    FillConsoleOutputAttribute(out(), attribute, allCells(info()), COORD{0, 0}, &done);
}

struct Command {
    const char* text;
    void (*run)();
};

const Command kCommands[] = {
    {"@mode con cols=50 lines=25", [] { setSize(50, 25); }},
    {"@mode con cols=30 lines=31", [] { setSize(30, 31); }},
    {"CLS", [] { clearScreen(); }},
    {"Color 08", [] { setColours(0x08); }},
    {"Color 0E", [] { setColours(0x0E); }},
};

}  // namespace

int system(const char* command) {
    if (!command) return 1;
    for (const Command& c : kCommands) {
        if (std::strcmp(command, c.text) == 0) {
            c.run();
            return 0;
        }
    }
    return 1;
}

}  // namespace ic::platform
