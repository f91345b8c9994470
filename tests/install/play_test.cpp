// tools/play.sh as a player starts it, in a terminal, on a build folder of
// the tests' own (GOBBLA_PLAY_BUILD, this build). A start with nothing to
// build shows nothing of the build: the game comes straight up, and once
// it ends, its score line is all that start left on the terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/tmux_session.h"

namespace {

using support::PaneScreen;
using support::TmuxSession;

constexpr const char* kMarker = "-- the second start --";
constexpr const char* kScore = "Gobbla: score 0, best 0";

bool titleShown(const TmuxSession& tm) {
    return tm.waitFor([](const PaneScreen& s) { return s.find("- Press Enter to start -").has_value(); });
}

TEST(Play, ASecondStartPrintsNothingBeforeTheGame) {
    // Two starts, one after the other, each left by Ctrl-C on its title
    // screen; the first one builds whatever this build lacks.
    std::string script;
    script += "trap : INT\n";
    script += "cd \"$(dirname \"$0\")\"\n";
    script += "unset MAKEFLAGS MFLAGS MAKELEVEL\n";  // no make of ours to join
    script += "export GOBBLA_PLAY_BUILD='" GOBBLA_BUILD_DIR "' XDG_STATE_HOME=\"$PWD/state\"\n";
    script += "export TERM=xterm-256color LC_ALL=C.UTF-8\n";
    script += "sh '" GOBBLA_PLAY_SH "'; echo $? > first.part; mv first.part first\n";
    script += std::string("echo '") + kMarker + "'\n";
    script += "sh '" GOBBLA_PLAY_SH "'; echo $? > status.part; mv status.part status\n";
    script += "exec sleep 1000\n";
    TmuxSession tm(80, 40, script);

    ASSERT_TRUE(titleShown(tm)) << tm.capture().dump();
    tm.keys({"C-c"});
    ASSERT_EQ(tm.waitForFile("first"), "130\n") << tm.capture().dump();

    ASSERT_TRUE(titleShown(tm)) << tm.capture().dump();
    tm.keys({"C-c"});
    ASSERT_EQ(tm.waitForFile("status"), "130\n") << tm.capture().dump();

    // Back on the shell's screen: the marker, and on the very next row the
    // second game's score.
    const PaneScreen screen = tm.capture();
    const auto marker = screen.find(kMarker);
    ASSERT_TRUE(marker.has_value()) << screen.dump();
    ASSERT_LT(marker->second + 1, screen.rows()) << screen.dump();
    EXPECT_EQ(screen.text(0, marker->second + 1, static_cast<int>(std::string(kScore).size())), kScore)
        << screen.dump();
}

}  // namespace
