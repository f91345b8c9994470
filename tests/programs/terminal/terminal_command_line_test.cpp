// `gobbla` around the game: --help, --version and a bad option answer
// without touching the terminal or the best-score file; a terminal too
// small says how to leave. (The score line each way out leaves is checked
// with the ways out, in terminal_exit_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "tests/support/tmux_session.h"

namespace {

using support::PaneScreen;
using support::ProgramRun;
using support::TmuxSession;
using support::gameScript;
using support::runProgram;

// The program under test: the build's gobbla.
const std::string kGobbla = GOBBLA_PATH;

const std::string kEnv = "TERM=xterm-256color LC_ALL=C.UTF-8";
const char* const kBestScore = "state/gobbla/best-score";

struct Answer {
    const char* name;
    const char* args;
    int status;
    const char* shows;  // a line the pane shows afterwards
};

void PrintTo(const Answer& a, std::ostream* os) { *os << a.args; }

class Answers : public ::testing::TestWithParam<Answer> {};

TEST_P(Answers, InATerminalTheyPrintAndLeaveItsModesAlone) {
    const Answer& a = GetParam();
    // Tall enough for the whole help.
    TmuxSession tm(80, 50, gameScript(kGobbla, kEnv, a.args));
    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value()) << tm.capture().dump();
    EXPECT_EQ(*status, std::to_string(a.status) + "\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    EXPECT_EQ(tm.display("#{alternate_on} #{cursor_flag} #{pane_title}"), "0 1 user-title");
    const auto rows = tm.capture().textRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), a.shows), rows.end()) << tm.capture().dump();
    // Nothing of a game ran: no score line, no state.
    for (const auto& r : rows) EXPECT_EQ(r.find("Gobbla: score"), std::string::npos) << r;
    EXPECT_EQ(tm.dir().read(kBestScore), std::nullopt);
}

const Answer kAnswers[] = {
    {"help", "--help", 0, "Usage: gobbla [--no-state] [--mute] [--no-resize]"},
    {"version", "--version", 0, "gobbla " GOBBLA_PROJECT_VERSION},
    {"unknown_option", "--bogus", 2, "Try 'gobbla --help'."},
    {"extra_argument", "extra", 2, "gobbla: unexpected argument 'extra'"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, Answers, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, WithoutATerminalHelpAndVersionStillAnswerOnStandardOutput) {
    const ProgramRun version = runProgram({kGobbla, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("gobbla ") + GOBBLA_PROJECT_VERSION + "\n");

    const ProgramRun help = runProgram({kGobbla, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: gobbla", 0), 0u) << help.out;

    // A bad option: nothing on standard output, two lines on standard error.
    const ProgramRun bad = runProgram({kGobbla, "--frames"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    const ProgramRun err = runProgram({"sh", "-c", kGobbla + " --frames 2>&1 >/dev/null"});
    EXPECT_EQ(err.out, "gobbla: unknown option '--frames'\nTry 'gobbla --help'.\n");
}

// The notice of a terminal too small says how to leave, and Ctrl-C does.
TEST(TooSmall, TheNoticeSaysCtrlCLeaves) {
    TmuxSession tm(80, 24, gameScript(kGobbla, kEnv));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) {
        return s.find("needs 50x25, has 80x24").has_value() && s.find("Ctrl-C leaves").has_value();
    })) << tm.capture().dump();
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
}

}  // namespace
