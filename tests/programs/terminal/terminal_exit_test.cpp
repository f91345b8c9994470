// Every way out of `gobbla` gives the terminal back as it was: the same
// termios settings (stty -g), the cursor visible, the alternate screen and
// keypad mode off, the user's own title; leaves the score and the best score
// on it, the best-score file (in the session's scratch folder) keeping the
// higher score; and ends with the status a shell expects (128 plus the
// signal for a signal), whatever the signal whose default action ends the
// process. A fault's signal restores the terminal in its handler and ends
// at once, with nothing more written. Without a terminal the program
// refuses at once and writes nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"
#include "tests/support/tmux_session.h"

namespace {

using support::PaneScreen;
using support::ProgramRun;
using support::ScratchDir;
using support::TmuxSession;
using support::gameScript;
using support::runProgram;

// The program under test: the build's gobbla.
const std::string kGobbla = GOBBLA_PATH;

const std::string kEnv = "TERM=xterm-256color LC_ALL=C.UTF-8";
const std::string kPrompt = "- Press Enter to start -";
const char* const kBestScore = "state/gobbla/best-score";
const std::string kClosing = "Press any key to close";

enum class During { title, jingle, gameOver };

// How the game is ended: a key sent with send-keys, or a signal sent to the
// program with kill(2).
struct Way {
    const char* key;
    int signal;
};
constexpr Way byKey(const char* key) { return {key, 0}; }
constexpr Way bySignal(int sig) { return {nullptr, sig}; }

// What stays once the terminal is given back: the score line (none: no
// line) and the best-score file (none: no file). "{score}" stands for the
// score the game-over screen showed.
struct Left {
    const char* line;
    const char* stored;
    bool keys = false;  // a new best: its recording kept, and the lines that say where
};
// A first game ended before play: its score of 0 is the best so far.
constexpr Left kFirstGame = {"Gobbla: score 0, best 0", "0\n"};
// After a fault the handler gives the terminal back and the process ends at
// once: no score line, no file.
constexpr Left kNothing = {nullptr, nullptr};

// What the game starts with: the best-score file (none: no file), and
// words before the program and after it.
struct Start {
    const char* stored = nullptr;
    const char* env = "";
    const char* args = "";
};

struct Ending {
    const char* name;
    During during;  // where the game is when it is ended
    Way way;
    int status;  // the status the shell sees
    Left left;
    Start start = {};
};

const Ending kEndings[] = {
    // The way out a player takes: a key on the game-over screen. No stored
    // best, one below any game's score, and one above; a beaten best is
    // said to be one.
    {"game_over", During::gameOver, byKey("Enter"), 0, {"Gobbla: score {score}, a new best", "{score}\n", true}},
    {"game_over_beats_the_best", During::gameOver, byKey("Enter"), 0,
     {"Gobbla: score {score}, a new best (the best was 0)", "{score}\n", true}, {"0\n"}},
    {"game_over_below_the_best", During::gameOver, byKey("Enter"), 0,
     {"Gobbla: score {score}, best 99999", "99999\n"}, {"99999\n"}},
    // Keys that end the process by a signal.
    {"ctrl_c", During::title, byKey("C-c"), 128 + SIGINT, kFirstGame},
    {"ctrl_c_during_jingle", During::jingle, byKey("C-c"), 128 + SIGINT, kFirstGame},
    {"ctrl_backslash", During::title, byKey("C-\\"), 128 + SIGQUIT, kFirstGame},
    // Every other signal whose default action ends the process: the
    // terminal first, then the end by that signal.
    {"sigterm", During::title, bySignal(SIGTERM), 128 + SIGTERM, kFirstGame},
    {"sigterm_during_jingle", During::jingle, bySignal(SIGTERM), 128 + SIGTERM, kFirstGame},
    {"sighup", During::title, bySignal(SIGHUP), 128 + SIGHUP, kFirstGame},
    {"sigquit", During::title, bySignal(SIGQUIT), 128 + SIGQUIT, kFirstGame},
    {"sigusr1", During::title, bySignal(SIGUSR1), 128 + SIGUSR1, kFirstGame},
    {"sigusr2", During::title, bySignal(SIGUSR2), 128 + SIGUSR2, kFirstGame},
    {"sigpipe", During::title, bySignal(SIGPIPE), 128 + SIGPIPE, kFirstGame},
    {"sigalrm", During::title, bySignal(SIGALRM), 128 + SIGALRM, kFirstGame},
    {"sigalrm_during_jingle", During::jingle, bySignal(SIGALRM), 128 + SIGALRM, kFirstGame},
    {"sigvtalrm", During::title, bySignal(SIGVTALRM), 128 + SIGVTALRM, kFirstGame},
    {"sigprof", During::title, bySignal(SIGPROF), 128 + SIGPROF, kFirstGame},
    {"sigxcpu", During::title, bySignal(SIGXCPU), 128 + SIGXCPU, kFirstGame},
    {"sigxfsz", During::title, bySignal(SIGXFSZ), 128 + SIGXFSZ, kFirstGame},
    {"sigio", During::title, bySignal(SIGIO), 128 + SIGIO, kFirstGame},
    {"sigstkflt", During::title, bySignal(SIGSTKFLT), 128 + SIGSTKFLT, kFirstGame},
    {"sigpwr", During::title, bySignal(SIGPWR), 128 + SIGPWR, kFirstGame},
    {"sigrtmin", During::title, bySignal(SIGRTMIN), 128 + SIGRTMIN, kFirstGame},
    {"sigrtmax", During::title, bySignal(SIGRTMAX), 128 + SIGRTMAX, kFirstGame},
    {"sigrtmin_during_jingle", During::jingle, bySignal(SIGRTMIN + 3), 128 + SIGRTMIN + 3, kFirstGame},
    // The signals of a fault.
    {"abort", During::title, bySignal(SIGABRT), 128 + SIGABRT, kNothing},
    {"crash", During::title, bySignal(SIGSEGV), 128 + SIGSEGV, kNothing},
    {"sigbus", During::title, bySignal(SIGBUS), 128 + SIGBUS, kNothing},
    {"sigfpe", During::title, bySignal(SIGFPE), 128 + SIGFPE, kNothing},
    {"sigill", During::title, bySignal(SIGILL), 128 + SIGILL, kNothing},
    {"sigsys", During::title, bySignal(SIGSYS), 128 + SIGSYS, kNothing},
    {"sigtrap", During::title, bySignal(SIGTRAP), 128 + SIGTRAP, kNothing},
    // The best score kept, read back, and done without.
    {"a_best_kept", During::title, byKey("C-c"), 128 + SIGINT, {"Gobbla: score 0, best 5310", "5310\n"},
     {"5310\n"}},
    {"sigterm_keeps_the_best", During::title, bySignal(SIGTERM), 128 + SIGTERM,
     {"Gobbla: score 0, best 5310", "5310\n"}, {"5310\n"}},
    {"corrupted_file", During::title, byKey("C-c"), 128 + SIGINT, kFirstGame, {"5310x\n"}},
    {"no_state_option", During::title, byKey("C-c"), 128 + SIGINT, {"Gobbla: score 0", "5310\n"},
     {"5310\n", "", "--no-state"}},
    {"no_state_variable", During::title, byKey("C-c"), 128 + SIGINT, {"Gobbla: score 0", nullptr},
     {nullptr, "GOBBLA_NO_STATE=1"}},
    {"empty_variable_keeps_state", During::title, byKey("C-c"), 128 + SIGINT, kFirstGame,
     {nullptr, "GOBBLA_NO_STATE="}},
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

// text with every "{score}" replaced by score.
std::string withScore(std::string text, const std::string& score) {
    const std::string mark = "{score}";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + score.size()))
        text.replace(at, mark.size(), score);
    return text;
}

class EveryExit : public ::testing::TestWithParam<Ending> {};

TEST_P(EveryExit, RestoresTheTerminalLeavesTheScoreAndEndsWithTheUsualStatus) {
    const Ending& e = GetParam();
    TmuxSession tm(80, 40, gameScript(kGobbla, kEnv + " " + e.start.env, e.start.args));
    if (e.start.stored) {
        // Read when the game ends, long after this.
        std::filesystem::create_directories(tm.dir().file("state/gobbla"));
        tm.dir().write(kBestScore, e.start.stored);
    }
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); }))
        << tm.capture().dump();
    ASSERT_TRUE(tm.waitForDisplay("#{cursor_flag} #{alternate_on} #{pane_title} #{keypad_cursor_flag}",
                                  std::string("0 1 ") + rules::kTitle + " 1"));
    std::string score = "0";
    if (e.during == During::gameOver) {
        // With no key the player heads left and waits there; the ghosts move
        // the same way in every run and catch it three times in a few
        // seconds of play.
        tm.keys({"Enter"});
        ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("Game Over!").has_value(); },
                               std::chrono::seconds(180)))
            << tm.capture().dump();
        const PaneScreen over = tm.capture();
        const auto at = over.find("Score: ");
        ASSERT_TRUE(at.has_value()) << over.dump();
        score = over.text(at->first + 7, at->second, 10);
        score.erase(score.find_last_not_of(' ') + 1);
        ASSERT_GT(std::atoi(score.c_str()), 0) << score;
    }
    if (e.during == During::jingle) {
        tm.keys({"Enter"});
        ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("GET READY!").has_value(); }))
            << tm.capture().dump();
    }

    if (e.way.key) {
        tm.keys({e.way.key});
    } else {
        ASSERT_TRUE(tm.signal(e.way.signal));
    }
    if (e.during == During::gameOver) {
        // The pane's shell has no job control: the game is in the session
        // leader's process group, as in a terminal made for it alone, and
        // at its end the score waits for a key below it.
        ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kClosing).has_value(); }))
            << tm.capture().dump();
        EXPECT_FALSE(tm.dir().read("status").has_value());
        tm.keys({"Space"});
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
    const PaneScreen restored = tm.capture();
    EXPECT_FALSE(restored.find(kPrompt).has_value()) << restored.dump();
    // The score line, whole, and no other (the shell may add its own word
    // on a signal, "Terminated"); none after a fault.
    std::vector<std::string> lines;
    for (const auto& r : restored.textRows())
        if (r.find("Gobbla") != std::string::npos) lines.push_back(r);
    std::vector<std::string> wanted;
    if (e.left.line) wanted.push_back(withScore(e.left.line, score));
    const std::string keys = tm.dir().file("state/gobbla/best-game.keys");
    if (e.left.keys) {
        // Each line's first row: the pane wraps them.
        for (const std::string& l : {"Gobbla: the best game's keys are kept in " + keys,
                                     "Gobbla: to enter it in a hall of fame: gobbla-hall submit --name NAME " + keys})
            wanted.push_back(l.substr(0, static_cast<std::size_t>(restored.cols())));
    }
    EXPECT_EQ(lines, wanted) << restored.dump();
    const std::optional<std::string> game = tm.dir().read("state/gobbla/best-game.keys");
    EXPECT_EQ(game.has_value(), e.left.keys);
    if (game) {
        // Replayed, the game reaches the score it kept, and ends as it did.
        EXPECT_EQ(game->rfind("# gobbla ", 0), 0u) << *game;
        const support::Run run = support::runHeadless(*game, {"--frames", "all"});
        ASSERT_TRUE(run.parsed) << run.err;
        EXPECT_EQ(run.endReason, "exit") << *game;
        bool shown = false;
        for (const support::Frame& f : run.frames)
            for (int y = 0; y < f.height; ++y)
                shown = shown || f.row(y).find("Score: " + score) != std::string::npos;
        EXPECT_TRUE(shown) << "no frame shows the score " << score << ":\n" << *game;
    }
    const auto stored = tm.dir().read(kBestScore);
    if (e.left.stored)
        EXPECT_EQ(stored, withScore(e.left.stored, score));
    else
        EXPECT_EQ(stored, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Exits, EveryExit, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal the player's shell ignores (nohup, a trap) stays ignored: the
// game goes on and takes keys after it.
TEST(IgnoredSignals, StayIgnored) {
    TmuxSession tm(80, 40, "trap '' USR1 USR2 ALRM\n" + gameScript(kGobbla, kEnv));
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

// A terminal that closes when the game ends (the game in the session
// leader's process group: the pane's own command, or run by a shell
// without job control, as a desktop's terminal runs it) keeps the score
// until a key; from a shell with job control (the game a job of its own)
// the game ends at once, the score on the shell's screen.
struct Owner {
    const char* name;
    const char* script;  // before the game's command line
    bool alone;          // the terminal is the game's alone
};

void PrintTo(const Owner& o, std::ostream* os) { *os << o.name; }

class TerminalOwner : public ::testing::TestWithParam<Owner> {};

TEST_P(TerminalOwner, KeepsTheScoreUntilAKeyOnlyInATerminalOfItsOwn) {
    const Owner& o = GetParam();
    const std::string game = "env XDG_STATE_HOME=\"$PWD/state\" " + kEnv + " '" + kGobbla + "' --mute";
    std::string script = "cd \"$(dirname \"$0\")\"\n";
    script += o.script;
    // The game's status is noted by the pane's shell either way: tmux
    // itself sometimes loses a pane's status when the pane closes.
    script += "sh -c 'echo $$ > pid; exec " + game + "'\necho $? > status\nexec sleep 1000\n";
    TmuxSession tm(80, 40, script);
    const long pid = tm.programPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); }))
        << tm.capture().dump();
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("Game Over!").has_value(); },
                           std::chrono::seconds(180)))
        << tm.capture().dump();
    tm.keys({"Enter"});
    const auto scoreShown = [](const PaneScreen& s) { return s.find("Gobbla: score ").has_value(); };
    ASSERT_TRUE(tm.waitFor(scoreShown)) << tm.capture().dump();
    if (o.alone) {
        ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kClosing).has_value(); }))
            << tm.capture().dump();
        // It waits: still there a moment later, the score with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
        EXPECT_TRUE(scoreShown(tm.capture())) << tm.capture().dump();
        tm.keys({"C-c"});  // a key here, as any other
        EXPECT_EQ(tm.waitForFile("status"), "0\n") << tm.capture().dump();
    } else {
        EXPECT_EQ(tm.waitForFile("status"), "0\n");
        EXPECT_FALSE(tm.capture().find(kClosing).has_value()) << tm.capture().dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Exits, TerminalOwner,
                         ::testing::Values(Owner{"in_the_session_leaders_group", "", true},
                                           Owner{"from_a_shell_with_jobs", "set -m\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sound device that blocks in its open (ALSA's file plugin writing to a
// FIFO nobody reads) neither holds the game nor swallows Ctrl-C.
TEST(BlockedSoundDevice, TheGamePlaysOnAndCtrlCEndsIt) {
    ScratchDir sound;
    mkfifo(sound.file("nobody-reads.fifo").c_str(), 0600);
    sound.write("alsa.conf", "pcm.!default { type file slave.pcm { type null } file \"" +
                                 sound.file("nobody-reads.fifo") + "\" format \"raw\" }\n");
    TmuxSession tm(80, 40, gameScript(kGobbla, kEnv + " ALSA_CONFIG_PATH=" +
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
    const ProgramRun r = runProgram(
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
    TmuxSession tm(80, 30, gameScript(kGobbla, kEnv, "> out 2> err"));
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
