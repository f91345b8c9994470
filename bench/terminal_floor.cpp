// The floor of a terminal game's tick: wait 150 ms in one poll (on the
// terminal and a pipe, as the game's host waits) and write the same number
// of bytes a tick of the game writes, in one write, on a raw terminal.
// Nothing a tick could cost less than. bench/terminal_cpu.sh runs it beside
// the game and compares their CPU time per tick.
//
// Usage: terminal_floor TICKS BYTES RESULT_FILE
// Writes "CPU_NS TICKS WALL_NS" to RESULT_FILE when done.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

long long ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: terminal_floor TICKS BYTES RESULT_FILE\n", stderr);
        return 2;
    }
    const long ticks = std::strtol(argv[1], nullptr, 10);
    const long bytes = std::strtol(argv[2], nullptr, 10);
    if (ticks <= 0 || bytes < 3) {
        std::fputs("terminal_floor: TICKS must be positive and BYTES at least 3\n", stderr);
        return 2;
    }

    termios saved{}, raw{};
    const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    }
    int wake[2];
    if (pipe(wake) != 0) return 1;

    // A frame's worth: home, then text that stays on the top row.
    std::string frame = "\033[H";
    frame.resize(static_cast<std::size_t>(bytes), 'x');

    const long long cpu0 = ns(CLOCK_PROCESS_CPUTIME_ID), wall0 = ns(CLOCK_MONOTONIC);
    for (long i = 0; i < ticks; ++i) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, 150) > 0 && (fds[0].revents & POLLIN)) {
            char b[256];
            [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, b, sizeof b);
        }
        [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, frame.data(), frame.size());
    }
    const long long cpu = ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = ns(CLOCK_MONOTONIC) - wall0;

    if (tty) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
    std::FILE* f = std::fopen(argv[3], "w");
    if (!f) return 1;
    std::fprintf(f, "%lld %ld %lld\n", cpu, ticks, wall);
    return std::fclose(f) == 0 ? 0 : 1;
}
