// Every way out of `gobbla` gives the terminal back as it was: the same
// termios settings (stty -g), the cursor visible, the alternate screen and
// keypad mode off, the user's own title; and ends with the status a shell
// expects (128 plus the signal for a signal), whatever the signal whose
// default action ends the process. Without a terminal the
// program refuses at once and writes nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/game_rules.h"
#include "tests/support/tmux_session.h"

namespace gobbla_test {
namespace {

// The program under test: the build's gobbla.
const std::string kGobbla = GOBBLA_PATH;

const std::string kPrompt = "- Press Enter to start -";

enum class During { title, jingle, gameOver };

struct ExitPath {
    const char* name;
    During during;
    const char* key;  // sent with send-keys, or
    int signal;       // sent with kill(2) to the program
    int status;
};

const ExitPath kExitPaths[] = {
    // The way out a player takes: a key on the game-over screen.
    {"game_over", During::gameOver, "Enter", 0, 0},
    {"ctrl_c", During::title, "C-c", 0, 128 + SIGINT},
    {"ctrl_c_during_jingle", During::jingle, "C-c", 0, 128 + SIGINT},
    {"ctrl_backslash", During::title, "C-\\", 0, 128 + SIGQUIT},
    {"sigterm", During::title, nullptr, SIGTERM, 128 + SIGTERM},
    {"sigterm_during_jingle", During::jingle, nullptr, SIGTERM, 128 + SIGTERM},
    {"sighup", During::title, nullptr, SIGHUP, 128 + SIGHUP},
    {"sigquit", During::title, nullptr, SIGQUIT, 128 + SIGQUIT},
    {"abort", During::title, nullptr, SIGABRT, 128 + SIGABRT},
    {"crash", During::title, nullptr, SIGSEGV, 128 + SIGSEGV},
    // Every other signal whose default action ends the process: the
    // terminal first, then the end by that signal.
    {"sigusr1", During::title, nullptr, SIGUSR1, 128 + SIGUSR1},
    {"sigusr2", During::title, nullptr, SIGUSR2, 128 + SIGUSR2},
    {"sigpipe", During::title, nullptr, SIGPIPE, 128 + SIGPIPE},
    {"sigalrm", During::title, nullptr, SIGALRM, 128 + SIGALRM},
    {"sigalrm_during_jingle", During::jingle, nullptr, SIGALRM, 128 + SIGALRM},
    {"sigvtalrm", During::title, nullptr, SIGVTALRM, 128 + SIGVTALRM},
    {"sigprof", During::title, nullptr, SIGPROF, 128 + SIGPROF},
    {"sigxcpu", During::title, nullptr, SIGXCPU, 128 + SIGXCPU},
    {"sigxfsz", During::title, nullptr, SIGXFSZ, 128 + SIGXFSZ},
    {"sigio", During::title, nullptr, SIGIO, 128 + SIGIO},
    {"sigstkflt", During::title, nullptr, SIGSTKFLT, 128 + SIGSTKFLT},
    {"sigpwr", During::title, nullptr, SIGPWR, 128 + SIGPWR},
    {"sigsys", During::title, nullptr, SIGSYS, 128 + SIGSYS},
    {"sigtrap", During::title, nullptr, SIGTRAP, 128 + SIGTRAP},
    {"sigbus", During::title, nullptr, SIGBUS, 128 + SIGBUS},
    {"sigfpe", During::title, nullptr, SIGFPE, 128 + SIGFPE},
    {"sigill", During::title, nullptr, SIGILL, 128 + SIGILL},
    {"sigrtmin", During::title, nullptr, SIGRTMIN, 128 + SIGRTMIN},
    {"sigrtmax", During::title, nullptr, SIGRTMAX, 128 + SIGRTMAX},
    {"sigrtmin_during_jingle", During::jingle, nullptr, SIGRTMIN + 3, 128 + SIGRTMIN + 3},
};

void PrintTo(const ExitPath& e, std::ostream* os) { *os << e.name; }

class EveryExit : public ::testing::TestWithParam<ExitPath> {};

TEST_P(EveryExit, RestoresTheTerminalAndEndsWithTheUsualStatus) {
    const ExitPath& e = GetParam();
    TmuxSession tm(80, 40, gameScript(kGobbla, "TERM=xterm-256color LC_ALL=C.UTF-8"));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); }))
        << tm.capture().dump();
    ASSERT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title} #{keypad_cursor_flag}",
                                  std::string("0 1 ") + rules::kTitle + " 1"));
    if (e.during == During::gameOver) {
        // With no key the player heads left and waits there; the ghosts move
        // the same way in every run and catch it three times in a few
        // seconds of play.
        tm.keys({"Enter"});
        ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("Game Over!").has_value(); },
                               std::chrono::seconds(180)))
            << tm.capture().dump();
        EXPECT_TRUE(tm.capture().find("Score: ").has_value());
    }
    if (e.during == During::jingle) {
        tm.keys({"Enter"});
        ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("GET READY!").has_value(); }))
            << tm.capture().dump();
    }

    if (e.key) {
        tm.keys({e.key});
    } else {
        ASSERT_TRUE(tm.signal(e.signal));
    }

    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value()) << tm.capture().dump();
    EXPECT_EQ(*status, std::to_string(e.status) + "\n");
    const auto after = tm.dir().read("after");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(tm.dir().read("before"), after);
    EXPECT_TRUE(tm.waitForDisplay(
        "#{cursor_flag} #{alternate_on} #{pane_title} #{keypad_cursor_flag} #{keypad_flag}",
        "1 0 user-title 0 0"))
        << tm.display("#{cursor_flag} #{alternate_on} #{pane_title} #{keypad_cursor_flag} #{keypad_flag}");
    // The shell's own screen is back: the game is not left on it.
    EXPECT_FALSE(tm.capture().find(kPrompt).has_value());
}

INSTANTIATE_TEST_SUITE_P(Exits, EveryExit, ::testing::ValuesIn(kExitPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal the player's shell ignores (nohup, a trap) stays ignored: the
// game goes on and takes keys after it.
TEST(IgnoredSignals, StayIgnored) {
    TmuxSession tm(80, 40, "trap '' USR1 USR2 ALRM\n" + gameScript(kGobbla, "TERM=xterm-256color LC_ALL=C.UTF-8"));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); }))
        << tm.capture().dump();
    for (const int sig : {SIGUSR1, SIGUSR2, SIGALRM}) ASSERT_TRUE(tm.signal(sig));
    tm.keys({"Enter"});
    EXPECT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("GET READY!").has_value(); }))
        << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), std::to_string(128 + SIGINT) + "\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
}

// A sound device that blocks in its open (ALSA's file plugin writing to a
// FIFO nobody reads) neither holds the game nor swallows Ctrl-C.
TEST(BlockedSoundDevice, TheGamePlaysOnAndCtrlCEndsIt) {
    ScratchDir sound;
    mkfifo(sound.file("nobody-reads.fifo").c_str(), 0600);
    sound.write("alsa.conf", "pcm.!default { type file slave.pcm { type null } file \"" +
                                 sound.file("nobody-reads.fifo") + "\" format \"raw\" }\n");
    TmuxSession tm(80, 40, gameScript(kGobbla, "TERM=xterm-256color LC_ALL=C.UTF-8 ALSA_CONFIG_PATH=" +
                                      sound.file("alsa.conf")));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); }))
        << tm.capture().dump();
    tm.keys({"Enter"});
    // The jingle's first tone opens the device; the jingle plays on silent
    // and play begins, which clears "GET READY!".
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("GET READY!").has_value(); }))
        << tm.capture().dump();
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return !s.find("GET READY!").has_value(); }))
        << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), std::to_string(128 + SIGINT) + "\n") << tm.capture().dump();
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
}

TEST(NoTerminal, RefusesWithOneLineAndWritesNothing) {
    ScratchDir dir;
    const RunResult r = runProgram(
        {"sh", "-c", "TERM=xterm-256color '" + kGobbla + "' < /dev/null > '" + dir.file("out") +
                         "' 2> '" + dir.file("err") + "'; echo $?"});
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(dir.read("out"), "");
    const auto err = dir.read("err");
    ASSERT_TRUE(err.has_value());
    ASSERT_FALSE(err->empty());
    EXPECT_EQ(err->find('\n'), err->size() - 1) << *err;  // one line
    EXPECT_NE(err->find("terminal"), std::string::npos) << *err;
}

TEST(NoTerminal, OutputToAFileFromATerminalLeavesTheTerminalAlone) {
    TmuxSession tm(80, 30, gameScript(kGobbla, "TERM=xterm-256color LC_ALL=C.UTF-8", "> out 2> err"));
    EXPECT_EQ(tm.waitForFile("status"), "1\n");
    EXPECT_EQ(tm.dir().read("out"), "");
    const auto err = tm.dir().read("err");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->find('\n'), err->size() - 1) << *err;
    EXPECT_EQ(tm.dir().read("after"), tm.dir().read("before"));
    EXPECT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title}", "1 0 user-title"));
}

TEST(NoTerminal, UnknownTerminalTypeIsRefusedBeforeAnythingChanges) {
    TmuxSession tm(80, 30, gameScript(kGobbla, "TERM=no-such-terminal LC_ALL=C.UTF-8", "2> err"));
    EXPECT_EQ(tm.waitForFile("status"), "1\n");
    const auto err = tm.dir().read("err");
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("no-such-terminal"), std::string::npos) << *err;
    EXPECT_EQ(tm.dir().read("after"), tm.dir().read("before"));
    EXPECT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title}", "1 0 user-title"));
}

}  // namespace
}  // namespace gobbla_test
