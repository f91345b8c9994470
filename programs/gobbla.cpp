// `gobbla`: the game in a text terminal.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "console/host/terminal_host.h"
#include "game/gobbla.h"

int main() {
    // Before anything else, so that a pipe or a file is left untouched.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("gobbla: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    ic::host::TerminalHost& host = ic::host::terminal();
    if (const std::string why = host.start(); !why.empty()) {
        std::fprintf(stderr, "gobbla: %s\n", why.c_str());
        return 1;
    }
    int code = 0;
    try {
        code = game::main();
    } catch (const std::exception& e) {
        host.finish();
        std::fprintf(stderr, "gobbla: %s\n", e.what());
        return 1;
    }
    host.finish();
    return code;
}
