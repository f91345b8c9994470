// The command line of `gobbla`: every argument list decides one thing.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "programs/player/options.h"

namespace {

using programs::player::Options;
using programs::player::parseOptions;
using Action = Options::Action;

// One row of the table. Rows are filled by position, so the order of the fields is part of every
// row, and the ones with defaults come last so that most rows can stop at `error`.
struct Case {
    std::vector<std::string> args;
    Action action;
    bool noState;
    // Null marks a list that is accepted; only then are the three fields below compared.
    const char* error;  // for Action::error: the whole message
    bool mute = false;
    // A row that gives only a replay writes `{}` in the place of `record`, as the "b.keys" row
    // does; without it the name would land in `record`.
    std::optional<std::string> record = {}, replay = {};
};

// The same table on Linux and, built as a Windows program, under Wine: one
// module, the same options and messages on both systems.
TEST(GobblaOptions, EachArgumentListDecidesOneThing) {
    // What was read before the deciding argument still counts: `--no-state extra` is an error, yet
    // expects `noState` true.
    const Case cases[] = {
        {{}, Action::play, false, nullptr},
        {{"--no-state"}, Action::play, true, nullptr},
        {{"--no-state", "--no-state"}, Action::play, true, nullptr},
        {{"--mute"}, Action::play, false, nullptr, true},
        {{"--mute", "--no-state"}, Action::play, true, nullptr, true},
        {{"--help"}, Action::help, false, nullptr},
        {{"-h"}, Action::help, false, nullptr},
        {{"--version"}, Action::version, false, nullptr},
        {{"--no-state", "--help"}, Action::help, true, nullptr},
        // The first that decides wins, so a later bad one is not reached.
        {{"--help", "--bogus"}, Action::help, false, nullptr},
        {{"--version", "--help"}, Action::version, false, nullptr},
        {{"--help", "--record"}, Action::help, false, nullptr},
        {{"--bogus", "--help"}, Action::error, false, "gobbla: unknown option '--bogus'"},
        {{"--bogus"}, Action::error, false, "gobbla: unknown option '--bogus'"},
        {{"-x"}, Action::error, false, "gobbla: unknown option '-x'"},
        {{"--help=yes"}, Action::error, false, "gobbla: unknown option '--help=yes'"},
        {{"--no-state=1"}, Action::error, false, "gobbla: unknown option '--no-state=1'"},
        {{"--mute=on"}, Action::error, false, "gobbla: unknown option '--mute=on'"},
        {{"--"}, Action::error, false, "gobbla: unknown option '--'"},
        {{"-"}, Action::error, false, "gobbla: unknown option '-'"},
        {{"level2"}, Action::error, false, "gobbla: unexpected argument 'level2'"},
        {{""}, Action::error, false, "gobbla: unexpected argument ''"},
        {{"--no-state", "extra"}, Action::error, true, "gobbla: unexpected argument 'extra'"},
        // An argument's control bytes are shown, never sent to the terminal.
        {{"--x\x1b]0;PWNED\x07"}, Action::error, false, "gobbla: unknown option '--x\\x1b]0;PWNED\\x07'"},
        // The demos: a file each, one at a time.
        {{"--record", "a.keys"}, Action::play, false, nullptr, false, "a.keys"},
        {{"--replay", "b.keys"}, Action::play, false, nullptr, false, {}, "b.keys"},
        {{"--record=c.keys", "--mute"}, Action::play, false, nullptr, true, "c.keys"},
        {{"--no-state", "--replay=d.keys"}, Action::play, true, nullptr, false, {}, "d.keys"},
        {{"--record", "--help"}, Action::play, false, nullptr, false, "--help"},  // the next word is the file
        {{"--record"}, Action::error, false, "gobbla: --record needs a file name"},
        {{"--replay"}, Action::error, false, "gobbla: --replay needs a file name"},
        {{"--replay="}, Action::error, false, "gobbla: --replay needs a file name"},
        {{"--record", ""}, Action::error, false, "gobbla: --record needs a file name"},
        {{"--record", "a", "--replay", "b"}, Action::error, false,
         "gobbla: --record and --replay cannot be used together"},
        {{"--replay=b", "--record=a"}, Action::error, false,
         "gobbla: --record and --replay cannot be used together"},
        {{"--record", "a", "--record", "b"}, Action::play, false, nullptr, false, "b"},
        {{"--recorder", "x"}, Action::error, false, "gobbla: unknown option '--recorder'"},
    };
    for (const Case& c : cases) {
        // Prints the list with quotes and escapes, so a failure tells `{""}` from `{}` and shows
        // control bytes as text.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Options o = parseOptions(c.args);
        EXPECT_EQ(o.action, c.action);
        EXPECT_EQ(o.noState, c.noState);
        // Null becomes "" here, so an accepted list must also leave the message empty.
        EXPECT_EQ(o.error, c.error ? c.error : "");
        // After an error these are left unchecked: for `--record a --replay b` the row does not
        // say whether the first file was kept.
        if (!c.error) {
            EXPECT_EQ(o.mute, c.mute);
            EXPECT_EQ(o.record, c.record);
            EXPECT_EQ(o.replay, c.replay);
        }
    }
}

// Windows' own ways to ask for help are help there; elsewhere they are
// what they look like, a bad option or argument, as before.
TEST(GobblaOptions, WindowsWordsForHelpAreHelpOnWindowsAlone) {
    using programs::player::System;
    struct WordsCase {
        std::vector<std::string> args;
        Action onWindows;
        const char* elsewhere;  // the message on Linux
    };
    const WordsCase cases[] = {
        {{"/?"}, Action::help, "gobbla: unexpected argument '/?'"},
        {{"-?"}, Action::help, "gobbla: unknown option '-?'"},
        {{"/help"}, Action::help, "gobbla: unexpected argument '/help'"},
        {{"/HELP"}, Action::help, "gobbla: unexpected argument '/HELP'"},
        {{"/Help"}, Action::help, "gobbla: unexpected argument '/Help'"},
        {{"--no-state", "/?"}, Action::help, "gobbla: unexpected argument '/?'"},
        {{"/?", "--bogus"}, Action::help, "gobbla: unexpected argument '/?'"},
        // Nothing like them is.
        {{"/h"}, Action::error, "gobbla: unexpected argument '/h'"},
        {{"/helpme"}, Action::error, "gobbla: unexpected argument '/helpme'"},
        {{"/hel"}, Action::error, "gobbla: unexpected argument '/hel'"},
        {{"/?x"}, Action::error, "gobbla: unexpected argument '/?x'"},
        {{"-help"}, Action::error, "gobbla: unknown option '-help'"},
        {{"--?"}, Action::error, "gobbla: unknown option '--?'"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Options windows = parseOptions(c.args, {}, System::windows);
        EXPECT_EQ(windows.action, c.onWindows);
        if (c.onWindows == Action::error) {
            EXPECT_EQ(windows.error, c.elsewhere);
        }
        const Options posix = parseOptions(c.args, {}, System::posix);
        EXPECT_EQ(posix.action, Action::error);
        EXPECT_EQ(posix.error, c.elsewhere);
    }
    // The help says so on Windows.
    EXPECT_NE(programs::player::helpText(System::windows).find("/?"), std::string::npos);
    EXPECT_EQ(programs::player::helpText(System::posix).find("/?"), std::string::npos);
}

TEST(GobblaOptions, TheEnvironmentCountsWhenSetAndNotEmpty) {
    struct Env {
        const char* noState;
        const char* noColor;
        bool expectNoState, expectNoColor;
    };
    const Env cases[] = {
        {nullptr, nullptr, false, false}, {"", "", false, false},   {"1", nullptr, true, false},
        {nullptr, "1", false, true},      {"yes", "0", true, true}, {"", "x", false, true},
    };
    for (const Env& e : cases) {
        SCOPED_TRACE(std::string(e.noState ? e.noState : "(unset)") + " " + (e.noColor ? e.noColor : "(unset)"));
        const Options o = parseOptions({}, programs::player::Environment{e.noState, e.noColor});
        EXPECT_EQ(o.noState, e.expectNoState);
        EXPECT_EQ(o.noColor, e.expectNoColor);
    }
    // --no-state adds to the environment, never takes away.
    EXPECT_TRUE(parseOptions({"--no-state"}, programs::player::Environment{"", nullptr}).noState);
}

// --no-resize, or GOBBLA_NO_RESIZE set and not empty: the terminal is never
// asked for another size. Either alone is enough; it takes no value.
TEST(GobblaOptions, NoResizeByOptionOrEnvironment) {
    struct NoResize {
        std::vector<std::string> args;
        const char* variable;
        bool noResize;
        bool refused = false;
    };
    const NoResize cases[] = {
        {{}, nullptr, false},
        {{"--no-resize"}, nullptr, true},
        {{"--no-resize", "--mute", "--no-state"}, nullptr, true},
        {{}, "1", true},
        {{}, "", false},
        {{"--no-resize"}, "", true},
        {{"--no-resize=yes"}, nullptr, false, true},
    };
    for (const NoResize& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + (c.variable ? c.variable : "(unset)"));
        const Options o = parseOptions(c.args, programs::player::Environment{nullptr, nullptr, c.variable});
        EXPECT_EQ(o.action, c.refused ? Action::error : Action::play);
        if (!c.refused) {
            EXPECT_EQ(o.noResize, c.noResize);
        }
    }
}

// The web page's arguments, from its address: a key script and the times to
// hold it at, refused with the words the page shows, the script checked as
// the runner checks one (any byte, NUL too; a cut-short last line warned of).
TEST(PageOptions, EachArgumentListIsTakenOrRefused) {
    using host::script::KeyEvent;
    struct Case {
        std::vector<std::string> args;
        std::optional<std::vector<KeyEvent>> keys;
        std::vector<std::uint64_t> hold;
        std::string error;  // the message's start; "" when taken
        std::string warning = {};
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {{}, {}, {}, ""},
        {{"--keys", "0 enter\n800 left\n"}, std::vector<KeyEvent>{{0, 13}, {800, 224}, {800, 75}}, {}, ""},
        {{"--keys", "0 enter", "--hold", "0,1500,1500"}, std::vector<KeyEvent>{{0, 13}}, {0, 1500, 1500}, ""},
        {{"--keys", "0 enter\n800 lefft\n"}, {}, {}, "the key script in the address, line 2: 'lefft' is not a key"},
        {{"--keys", "0 enter\n5 a\0b\n"s}, {}, {}, "the key script in the address, line 2: 'a\\x00b' is not a key"},
        {{"--keys", "0 enter\n5\0 up\n"s}, {}, {}, "the key script in the address, line 2: "},
        {{"--keys", "0 enter\n5 lefft"}, std::vector<KeyEvent>{{0, 13}}, {}, "",
         "the key script in the address, line 2 has no line end"},
        {{"--keys", "0 enter\n5 left"}, std::vector<KeyEvent>{{0, 13}, {5, 224}, {5, 75}}, {}, ""},
        {{"--hold", "100"}, {}, {100}, "--hold needs --keys"},
        {{"--keys"}, {}, {}, "--keys needs a value"},
        {{"--keys", "0 enter", "--hold"}, {}, {}, "--hold needs a value"},
        {{"--keys", "0 enter", "--hold", "1,,2"}, {}, {}, "--hold takes game times in milliseconds, not ''"},
        {{"--keys", "0 enter", "--hold", "-1"}, {}, {}, "--hold takes game times in milliseconds, not '-1'"},
        {{"--keys", "0 enter", "--hold", "5s"}, {}, {}, "--hold takes game times in milliseconds, not '5s'"},
        {{"--mute"}, {}, {}, "unknown argument '--mute'"},
        {{"--x\x1b[2J"}, {}, {}, "unknown argument '--x\\x1b[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const programs::player::PageOptions o = programs::player::parsePageOptions(c.args);
        if (!c.error.empty()) {
            EXPECT_EQ(o.error.rfind(c.error, 0), 0u) << o.error;
            continue;
        }
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.warning.rfind(c.warning, 0), 0u) << o.warning;
        EXPECT_EQ(o.warning.empty(), c.warning.empty()) << o.warning;
        EXPECT_EQ(o.keys, c.keys);
        EXPECT_EQ(o.hold, c.hold);
    }
}

struct HelpCase {
    programs::player::System system;
    // Ends up in the test's name, so it must be unique among the cases and hold only letters,
    // digits or underscores.
    const char* name;
    std::vector<const char*> needed;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `HelpCase`. Without it a parameter would be printed as raw bytes.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class GobblaHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(GobblaHelp, SaysWhatAPlayerNeeds) {
    const std::string help = programs::player::helpText(GetParam().system);
    for (const char* needed : {"Usage: gobbla", "maze", "arrow keys", "H, K, M, P", "Ctrl-C",
                               "50 columns by 25 rows", "30 by 31", "best-score", "best-game.keys", "--no-state",
                               "GOBBLA_NO_STATE", "--mute", "--record FILE", "--replay FILE", "--help",
                               "--version", "Exit status", "130"})
        EXPECT_NE(help.find(needed), std::string::npos) << needed;
    for (const char* needed : GetParam().needed) EXPECT_NE(help.find(needed), std::string::npos) << needed;
    // It fits a terminal of 80 columns, and ends its last line.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(help.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Systems, GobblaHelp,
    ::testing::Values(HelpCase{programs::player::System::posix, "Linux",
                               {"terminal", "ALSA's default device", "XDG_STATE_HOME", "NO_COLOR", "--no-resize",
                                "GOBBLA_NO_RESIZE"}},
                      HelpCase{programs::player::System::windows, "Windows",
                               {"Windows console", "Beep", "%LOCALAPPDATA%\\Gobbla\\best-score",
                                "149 after", "Ctrl-Break", "129 when the console window is closed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GobblaOptions, TheExitStatusesAreTheOnesTheHelpNames) {
    EXPECT_EQ(programs::player::kExitCtrlC, 130);
    const std::string help = programs::player::helpText(programs::player::System::windows);
    for (const int status : {programs::player::kExitCtrlC, programs::player::kExitCtrlBreak,
                             programs::player::kExitClosed, programs::player::kExitLogOff})
        EXPECT_NE(help.find(std::to_string(status) + " "), std::string::npos) << status;
}

TEST(GobblaOptions, VersionIsTheProjectsAndTheChangelogHasIt) {
    EXPECT_EQ(programs::player::versionText(), std::string("gobbla ") + GOBBLA_PROJECT_VERSION + "\n");
    std::ifstream in(GOBBLA_CHANGELOG);
    ASSERT_TRUE(in) << GOBBLA_CHANGELOG;
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(std::string("## [") + GOBBLA_PROJECT_VERSION + "]"), std::string::npos)
        << "the changelog has no entry for this version";
}

}  // namespace
