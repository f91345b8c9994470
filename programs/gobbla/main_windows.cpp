// `gobbla.exe`: the game on a Windows console, through the real console
// functions (windows/win32_binding.cpp).
#include <cstdio>
#include <exception>

#include "game/gobbla.h"

// After the game's headers: <windows.h> defines as macros names that the
// console layer's boundary declares as constants.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main() {
    // The game draws on the console and reads its keyboard; with either
    // redirected it could only hang or scribble into a file.
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) ||
        !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        std::fputs("gobbla: standard input and output must be a console\n", stderr);
        return 1;
    }
    try {
        return game::main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gobbla: %s\n", e.what());
        return 1;
    }
}
