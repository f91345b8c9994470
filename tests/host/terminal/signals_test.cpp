// The terminal changes hands whole: two terminating signals that come while
// the terminal is being given back (or taken over) still leave it as it was
// before, and the process ends by a signal it was sent. Each case runs in a
// child of its own, on a pseudo-terminal whose output the test holds back,
// so that the handover is caught in the middle for certain.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "host/terminal/signals.h"
#include "host/terminal/tty.h"

namespace host::terminal {
namespace {

using namespace std::chrono_literals;

enum class Handover { giveBack, takeOver };

struct Case {
    Handover handover;
    int first, second;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.handover == Handover::giveBack ? "giveBack" : "takeOver") << "_" << sigabbrev_np(c.first)
        << "_then_" << sigabbrev_np(c.second);
}

bool cooked(const termios& t) {
    return (t.c_iflag & ICRNL) && (t.c_iflag & IXON) && (t.c_oflag & OPOST) && (t.c_lflag & ICANON) &&
           (t.c_lflag & ECHO);
}

// Fills the terminal's output until it takes no more, so that the next
// write waits for the test to read. (The terminal moves what it holds on
// between its buffers for a while: full is when it still takes nothing
// after a pause.)
void fill(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string junk(4096, 'x');
    for (;;) {
        for (std::size_t n = junk.size(); n > 0; n /= 2)
            while (write(fd, junk.data(), n) > 0) {
            }
        std::this_thread::sleep_for(20ms);
        if (write(fd, "x", 1) < 0) break;
    }
    fcntl(fd, F_SETFL, flags);
}

// The child: the host's part in miniature. It ends by the signal it
// answers, or with 0 (no signal came) or 3 (the terminal was never taken).
[[noreturn]] void child(int slave, int ready, Handover handover) {
    termios saved{};
    tcgetattr(slave, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tty::prepareRestore(slave, slave, saved, "\033[?1049l\033[?25h");
    if (!signals::install()) _exit(3);
    if (handover == Handover::giveBack) {
        tty::takeTerminal(raw, "");
        fill(slave);
        [[maybe_unused]] const ssize_t n = write(ready, "r", 1);
        tty::restoreTerminal();  // waits for the terminal
    } else {
        // The terminal fills as the host would fill it: raw.
        tcsetattr(slave, TCSANOW, &raw);
        fill(slave);
        [[maybe_unused]] const ssize_t n = write(ready, "r", 1);
        tty::takeTerminal(raw, "\033[?1049h");  // waits for the terminal
        if (!tty::active()) _exit(3);
        tty::restoreTerminal();
    }
    if (const int sig = signals::terminating()) {
        signals::uninstall();
        signals::endBy(sig);
    }
    _exit(0);
}

// Whether process pid waits for the terminal now: in a write, or in the
// settings' change that waits for the output to drain.
bool waitsForTheTerminal(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return f >> number && (number == SYS_write || number == SYS_ioctl);
}

// Whether signal sig sent to process pid is still to be delivered there
// while the process does not hold it: the second of two alike must come
// after the first was taken, or the two would be one.
bool onItsWay(pid_t pid, int sig) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    unsigned long long pending = 0, blocked = 0;
    for (std::string line; std::getline(f, line);) {
        const auto field = [&](const char* name) { return line.rfind(name, 0) == 0; };
        if (field("SigPnd:") || field("ShdPnd:")) pending |= std::stoull(line.substr(7), nullptr, 16);
        if (field("SigBlk:")) blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    const unsigned long long bit = 1ull << (sig - 1);
    return (pending & bit) && !(blocked & bit);
}

class Handovers : public ::testing::TestWithParam<Case> {};

TEST_P(Handovers, TwoSignalsDuringTheHandoverLeaveTheTerminalAsItWas) {
    const Case c = GetParam();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(cooked(before));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(master);
        close(ready[0]);
        child(slave, ready[1], c.handover);
    }
    close(ready[1]);
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    // Caught in the handover: the terminal takes nothing more until the
    // test reads.
    for (int i = 0; i < 1000 && !waitsForTheTerminal(pid); ++i) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(waitsForTheTerminal(pid));
    kill(pid, c.first);
    for (int i = 0; i < 1000 && onItsWay(pid, c.first); ++i) std::this_thread::sleep_for(1ms);
    kill(pid, c.second);
    std::this_thread::sleep_for(20ms);  // time for a handler to do harm
    int status = 0;
    char buffer[4096];
    while (waitpid(pid, &status, WNOHANG) == 0) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
    if (!WIFSIGNALED(status) && !WIFEXITED(status)) waitpid(pid, &status, 0);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(cooked(after)) << "the terminal was left raw";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_TRUE(WTERMSIG(status) == c.first || WTERMSIG(status) == c.second) << WTERMSIG(status);
    close(master);
    close(slave);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Handovers,
    ::testing::Values(Case{Handover::giveBack, SIGINT, SIGINT}, Case{Handover::giveBack, SIGHUP, SIGINT},
                      Case{Handover::giveBack, SIGTERM, SIGQUIT},
                      Case{Handover::takeOver, SIGINT, SIGINT}, Case{Handover::takeOver, SIGHUP, SIGINT}),
    [](const ::testing::TestParamInfo<Case>& info) { return ::testing::PrintToString(info.param); });

}  // namespace
}  // namespace host::terminal
