// `gobbla` around the game: --help, --version and a bad option answer
// without touching the terminal; once the terminal is restored, the score
// and the best score stay on it, on every way out, and the best-score file
// (in the session's scratch folder) keeps the higher score.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/tmux_session.h"

namespace gobbla_test {
namespace {

const std::string kEnv = "TERM=xterm-256color LC_ALL=C.UTF-8";
const std::string kPrompt = "- Press Enter to start -";
const char* const kBestScore = "state/gobbla/best-score";

// The rows of the pane that hold text, trailing blanks cut.
std::vector<std::string> textRows(const PaneScreen& s) {
    std::vector<std::string> rows;
    for (int y = 0; y < s.rows(); ++y) {
        std::string t = s.text(0, y, s.cols());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (!t.empty()) rows.push_back(t);
    }
    return rows;
}

struct Answer {
    const char* args;
    int status;
    const char* shows;  // a line the pane shows afterwards
};

class Answers : public ::testing::TestWithParam<Answer> {};

TEST_P(Answers, InATerminalTheyPrintAndLeaveItsModesAlone) {
    const Answer& a = GetParam();
    TmuxSession tm(80, 40, gameScript(kEnv, a.args));
    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value()) << tm.capture().dump();
    EXPECT_EQ(*status, std::to_string(a.status) + "\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    EXPECT_EQ(tm.display("#{alternate_on} #{cursor_flag} #{pane_title}"), "0 1 user-title");
    const auto rows = textRows(tm.capture());
    EXPECT_NE(std::find(rows.begin(), rows.end(), a.shows), rows.end()) << tm.capture().dump();
    // Nothing of a game ran: no score line, no state.
    for (const auto& r : rows) EXPECT_EQ(r.find("Gobbla: score"), std::string::npos) << r;
    EXPECT_EQ(tm.dir().read(kBestScore), std::nullopt);
}

const Answer kAnswers[] = {
    {"--help", 0, "Usage: gobbla [--no-state] [--mute]"},
    {"--version", 0, "gobbla " GOBBLA_PROJECT_VERSION},
    {"--bogus", 2, "Try 'gobbla --help'."},
    {"extra", 2, "gobbla: unexpected argument 'extra'"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, Answers, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(CommandLine, WithoutATerminalHelpAndVersionStillAnswerOnStandardOutput) {
    const RunResult version = runProgram({gobblaPath(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("gobbla ") + GOBBLA_PROJECT_VERSION + "\n");

    const RunResult help = runProgram({gobblaPath(), "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: gobbla", 0), 0u) << help.out;

    // A bad option: nothing on standard output, two lines on standard error.
    const RunResult bad = runProgram({gobblaPath(), "--frames"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    const RunResult err = runProgram({"sh", "-c", gobblaPath() + " --frames 2>&1 >/dev/null"});
    EXPECT_EQ(err.out, "gobbla: unknown option '--frames'\nTry 'gobbla --help'.\n");
}

struct Ending {
    const char* name;
    const char* env;            // put before the program
    const char* args;           // after it
    const char* storedBefore;   // the best-score file before, or none
    const char* key;            // how it ends: a key, or
    int signal;                 // a signal to the program
    int status;
    const char* line;           // the score line the pane shows
    const char* storedAfter;    // the file afterwards, or none
};

class Endings : public ::testing::TestWithParam<Ending> {};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

TEST_P(Endings, TheScoreLineStaysOnTheRestoredTerminal) {
    const Ending& e = GetParam();
    TmuxSession tm(80, 40, gameScript(kEnv + " " + e.env, e.args));
    if (e.storedBefore) {
        std::filesystem::create_directories(tm.dir().file("state/gobbla"));
        tm.dir().write(kBestScore, e.storedBefore);
    }
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); }))
        << tm.capture().dump();
    if (e.key) {
        tm.keys({e.key});
    } else {
        ASSERT_TRUE(tm.signal(e.signal));
    }
    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value()) << tm.capture().dump();
    EXPECT_EQ(*status, std::to_string(e.status) + "\n");
    EXPECT_EQ(tm.display("#{alternate_on}"), "0");
    // One score line, whole, on the restored screen (the shell may add its
    // own word on a signal, "Terminated").
    std::vector<std::string> lines;
    for (const auto& r : textRows(tm.capture()))
        if (r.find("Gobbla") != std::string::npos) lines.push_back(r);
    EXPECT_EQ(lines, std::vector<std::string>{e.line}) << tm.capture().dump();
    const auto stored = tm.dir().read(kBestScore);
    if (e.storedAfter)
        EXPECT_EQ(stored, e.storedAfter);
    else
        EXPECT_EQ(stored, std::nullopt);
}

const Ending kEndings[] = {
    {"first_game", "", "", nullptr, "C-c", 0, 128 + SIGINT, "Gobbla: score 0, best 0", "0\n"},
    {"a_best_kept", "", "", "5310\n", "C-c", 0, 128 + SIGINT, "Gobbla: score 0, best 5310",
     "5310\n"},
    {"sigterm", "", "", "5310\n", nullptr, SIGTERM, 128 + SIGTERM, "Gobbla: score 0, best 5310",
     "5310\n"},
    {"corrupted_file", "", "", "5310x\n", "C-c", 0, 128 + SIGINT, "Gobbla: score 0, best 0",
     "0\n"},
    {"no_state_option", "", "--no-state", "5310\n", "C-c", 0, 128 + SIGINT, "Gobbla: score 0",
     "5310\n"},
    {"no_state_variable", "GOBBLA_NO_STATE=1", "", nullptr, "C-c", 0, 128 + SIGINT,
     "Gobbla: score 0", nullptr},
    {"empty_variable_keeps_state", "GOBBLA_NO_STATE=", "", nullptr, "C-c", 0, 128 + SIGINT,
     "Gobbla: score 0, best 0", "0\n"},
};

INSTANTIATE_TEST_SUITE_P(ScoreLine, Endings, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole game: the score of the game-over screen is the one printed, and
// it becomes the best when it beats the stored one, not when it does not.
class AfterGameOver : public ::testing::TestWithParam<int> {};

TEST_P(AfterGameOver, TheGamesScoreIsPrintedAndTheHigherKept) {
    const int storedBest = GetParam();
    TmuxSession tm(80, 40, gameScript(kEnv));
    std::filesystem::create_directories(tm.dir().file("state/gobbla"));
    tm.dir().write(kBestScore, std::to_string(storedBest) + "\n");
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find(kPrompt).has_value(); }));
    // With no key the player heads left and is caught three times.
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("Game Over!").has_value(); },
                           std::chrono::seconds(180)))
        << tm.capture().dump();
    const PaneScreen over = tm.capture();
    const auto at = over.find("Score: ");
    ASSERT_TRUE(at.has_value());
    std::string shown = over.text(at->first + 7, at->second, 10);
    shown.erase(shown.find_last_not_of(' ') + 1);
    const int score = std::atoi(shown.c_str());
    ASSERT_GT(score, 0) << shown;

    tm.keys({"Enter"});
    ASSERT_EQ(tm.waitForFile("status"), "0\n") << tm.capture().dump();
    const int best = std::max(score, storedBest);
    const auto rows = textRows(tm.capture());
    ASSERT_FALSE(rows.empty());
    // A beaten best is said to be one.
    EXPECT_EQ(rows.back(), score > storedBest ? "Gobbla: score " + shown + ", a new best (the best was " +
                                                    std::to_string(storedBest) + ")"
                                              : "Gobbla: score " + shown + ", best " + std::to_string(best));
    EXPECT_EQ(tm.dir().read(kBestScore), std::to_string(best) + "\n");
}

// A stored best below any game's score, and one above.
INSTANTIATE_TEST_SUITE_P(ScoreLine, AfterGameOver, ::testing::Values(0, 99999));

// The notice of a terminal too small says how to leave, and Ctrl-C does.
TEST(TooSmall, TheNoticeSaysCtrlCLeaves) {
    TmuxSession tm(80, 24, gameScript(kEnv));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) {
        return s.find("needs 50x25, has 80x24").has_value() && s.find("Ctrl-C leaves").has_value();
    })) << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
}

}  // namespace
}  // namespace gobbla_test
