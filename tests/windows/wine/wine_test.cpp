// The Windows programs under Wine, from the Linux side:
// - gobbla-headless.exe gives byte for byte the record stream of the Linux
//   runner for every key script of a table;
// - the console object's checks (real_console_tests.exe) pass on the real
//   console that Wine gives a program in a terminal;
// - gobbla.exe plays in a terminal: title, maze, steering, game over.
// Wine's console in a terminal draws the console's buffer from the
// terminal's top-left corner, so the game's cells are the pane's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/clearing_route.h"
#include "tests/support/headless_run.h"
#include "tests/support/tmux_session.h"

namespace {

using support::PaneScreen;
using support::ProgramRun;
using support::ScratchDir;
using support::TmuxSession;

const std::string kWindowsBuild = GOBBLA_WINDOWS_BUILD;
const std::string kHeadlessExe = kWindowsBuild + "/programs/gobbla-headless.exe";
const std::string kGobblaExe = kWindowsBuild + "/programs/gobbla.exe";
const std::string kRealConsoleExe = kWindowsBuild + "/tests/windows/real_console_tests.exe";
const std::string kKeeperExe = kWindowsBuild + "/tests/windows/console_keeper_tests.exe";

// Every Windows program runs through tools/wine-run.sh in the Windows
// build's own Wine prefix.
std::vector<std::string> wine() {
    return {"env", "WINEPREFIX=" + kWindowsBuild + "/wineprefix", "sh", GOBBLA_WINE_RUN};
}
// The same as words for a pane's script (which splices them unquoted).
std::string wineEnv() { return "WINEPREFIX=" + kWindowsBuild + "/wineprefix sh " GOBBLA_WINE_RUN; }

// The Windows build named at configuration must hold its programs.
::testing::AssertionResult built(const std::string& program) {
    if (std::filesystem::exists(program)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << program << " is missing: build it with tools/build-windows.sh";
}

// ---- The same records ----

std::string routeScript(const std::string& after) {
    std::string s = "0 13";
    for (const char* c = game::kClearingRoute; *c; ++c) s += " " + std::to_string(static_cast<int>(*c));
    return s + "\n" + after;
}

// Arrow keys at irregular times, from a generator of the test's own, so the
// script is the same wherever the test runs.
std::string randomSteering() {
    const char* const arrows[] = {"up", "down", "left", "right"};
    std::uint32_t state = 2026;
    std::string s = "0 enter\n";
    std::uint64_t t = 5000;
    for (int i = 0; i < 150; ++i) {
        state = state * 1664525u + 1013904223u;
        t += 100 + (state >> 8) % 900;
        s += std::to_string(t) + " " + arrows[(state >> 28) % 4] + "\n";
    }
    return s;
}

struct Script {
    const char* name;
    std::string keys;
    std::vector<std::string> args;
    // What the run shows on Linux, so that each script plays what it is named after.
    std::string endReason;
    std::string lastFrameText;  // a text the last frame holds
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

std::vector<Script> scripts() {
    return {
        {"no_keys", "", {}, "blocked", "Press Enter to start"},
        {"random_steering", randomSteering(), {"--max-ms", "120000"}, "", ""},
        {"cleared_level", routeScript(""), {"--max-ms", "110000"}, "max-ms", "Level:2 "},
        {"game_over", "0 enter\n60000 enter\n", {}, "exit", "Game Over!"},
        {"kill_screen", routeScript("100000000 up\n"), {"--set", "levelcount=254"}, "exit",
         "JKL %(?`%&$%"},
    };
}

bool frameHolds(const support::Frame& f, const std::string& text) {
    for (int y = 0; y < f.height; ++y)
        if (f.row(y).find(text) != std::string::npos) return true;
    return false;
}

class SameRecords : public ::testing::TestWithParam<Script> {};

TEST_P(SameRecords, AsTheLinuxRunnerByteForByte) {
    const Script& s = GetParam();
    ASSERT_TRUE(built(kHeadlessExe));
    const support::Run linux = support::runHeadless(s.keys, s.args);
    ASSERT_EQ(linux.status, 0) << linux.err;
    ASSERT_TRUE(linux.parsed);
    if (!s.endReason.empty()) {
        EXPECT_EQ(linux.endReason, s.endReason);
    }
    if (!s.lastFrameText.empty()) {
        ASSERT_FALSE(linux.frames.empty());
        EXPECT_TRUE(frameHolds(linux.last(), s.lastFrameText)) << s.lastFrameText;
    }

    ScratchDir dir;
    dir.write("keys", s.keys);
    std::vector<std::string> argv = wine();
    argv.push_back(kHeadlessExe);
    argv.push_back("--keys");
    argv.push_back(dir.file("keys"));
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    const ProgramRun windows = support::runProgram(argv);
    EXPECT_EQ(windows.status, 0);
    ASSERT_EQ(windows.out.size(), linux.out.size());
    // The first difference, rather than two streams of megabytes.
    std::size_t at = 0;
    while (at < linux.out.size() && windows.out[at] == linux.out[at]) ++at;
    EXPECT_EQ(at, linux.out.size()) << "first difference at byte " << at << ": "
                                    << linux.out.substr(at > 200 ? at - 200 : 0, 400);
}

INSTANTIATE_TEST_SUITE_P(Scripts, SameRecords, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same command line: --cast as on Linux, to the byte; a key script of
// any name opens (its name is not in any ANSI code page).
TEST(GobblaHeadlessExe, CastsAndUnicodeNamesAsOnLinux) {
    ASSERT_TRUE(built(kHeadlessExe));
    ScratchDir dir;
    const std::string name = "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87\xd0\xb8.keys";  // ключи.keys
    dir.write(name, "0 enter\n60000 enter\n");
    const support::Run linux = support::runHeadless("0 enter\n60000 enter\n", {"--cast", dir.file("linux.cast")});
    ASSERT_EQ(linux.status, 0) << linux.err;

    std::vector<std::string> argv = wine();
    argv.insert(argv.end(), {kHeadlessExe, "--keys", dir.file(name), "--cast", dir.file("windows.cast")});
    const ProgramRun windows = support::runProgram(argv);
    EXPECT_EQ(windows.status, 0) << windows.err;
    EXPECT_EQ(windows.out, linux.out);
    const auto linuxCast = dir.read("linux.cast"), windowsCast = dir.read("windows.cast");
    ASSERT_TRUE(linuxCast && windowsCast);
    EXPECT_GT(linuxCast->size(), 1000u);
    EXPECT_TRUE(*windowsCast == *linuxCast) << "the casts differ";

    argv = wine();
    argv.insert(argv.end(), {kHeadlessExe, "--version"});
    const ProgramRun version = support::runProgram(argv);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("gobbla-headless ", 0), 0u) << version.out;
}

// ---- The player's files ----

// A folder of 300 characters and more below the scratch folder: past
// MAX_PATH (260) whatever the scratch folder's own length.
const std::string kLong = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
// A long path as messages show it: its first 32 bytes, cut.
const std::string kLongShown = std::string(32, 'a') + "...";

// One way a player's file can go wrong on Windows, run in a scratch folder
// that holds own.keys (a key script), old.cast (an older cast), ro.cast (a
// read-only one), a folder sub/, and own.keys again in the long folder.
struct FileCase {
    const char* name;
    const char* program;  // "gobbla-headless.exe" or "gobbla.exe"
    std::string args;     // shell words after the program: arguments, redirections
    int status;
    std::string says;                 // the whole line on standard error ("" for none)
    const char* saidIn = nullptr;     // the file standard error goes to, when not a pipe
    std::vector<std::string> made{};  // the files the run makes or replaces
    bool console = false;             // gobbla.exe past its console check: run in a terminal
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const std::string kCastLike = "--keys own.keys --max-ms 6000 --frames none --cast ";

std::vector<FileCase> fileCases() {
    const auto cast = [](const std::string& file, const std::string& why) {
        return "gobbla-headless: cannot write the cast '" + file + "': " + why;
    };
    const auto keys = [](const char* program, const std::string& file, const std::string& why) {
        return std::string(program) + ": cannot read the key script '" + file + "': " + why;
    };
    const auto recording = [](const std::string& file, const std::string& why) {
        return "gobbla: cannot write the recording '" + file + "': " + why;
    };
    const char* r = "gobbla-headless";
    return {
        // A cast over its own key script, or over the records or messages,
        // refused before the run, as on Linux.
        {"CastOverItsKeyScript", "gobbla-headless.exe", kCastLike + "own.keys", 2,
         cast("own.keys", "it is the key script's file")},
        {"CastOverItsKeyScriptByAnotherName", "gobbla-headless.exe", kCastLike + "'.\\OWN.KEYS'", 2,
         cast(".\\\\OWN.KEYS", "it is the key script's file")},
        {"CastOverTheKeyScriptOnStandardInput", "gobbla-headless.exe",
         "--max-ms 6000 --frames none --cast own.keys < own.keys", 2, cast("own.keys", "it is the key script's file")},
        {"CastOverTheRecords", "gobbla-headless.exe", kCastLike + "out.txt > out.txt", 2,
         cast("out.txt", "it is the file standard output goes to"), nullptr, {"out.txt"}},
        {"CastOverTheMessages", "gobbla-headless.exe", kCastLike + "err.txt 2> err.txt", 2,
         cast("err.txt", "it is the file standard error goes to"), "err.txt", {"err.txt"}},
        {"CastOverAReadOnlyFile", "gobbla-headless.exe", kCastLike + "ro.cast", 2,
         cast("ro.cast", "Permission denied")},
        {"CastInNoFolder", "gobbla-headless.exe", kCastLike + "none/x.cast", 2,
         cast("none/x.cast", "No such file or directory")},
        {"CastReplacesAnOlderOne", "gobbla-headless.exe", kCastLike + "old.cast", 0, "", nullptr, {"old.cast"}},
        // A recording into the file its messages go to: refused, the
        // message there alone.
        {"RecordingOverTheMessages", "gobbla.exe", "--record rec.keys 2>> rec.keys", 2,
         recording("rec.keys", "it is the file standard error uses"), "rec.keys", {"rec.keys"}, true},
        // Long paths: read, written and refused as short ones are.
        {"CastAtALongPath", "gobbla-headless.exe",
         "--keys " + kLong + "/own.keys --max-ms 6000 --frames none --cast " + kLong + "/c.cast", 0, "", nullptr,
         {kLong + "/c.cast"}},
        {"CastAtALongAbsolutePath", "gobbla-headless.exe",
         "--keys \"Z:$PWD/" + kLong + "/own.keys\" --max-ms 6000 --frames none --cast \"Z:$PWD/" + kLong + "/d.cast\"",
         0, "", nullptr, {kLong + "/d.cast"}},
        {"CastAtALongPathOverItsKeyScript", "gobbla-headless.exe",
         "--keys " + kLong + "/own.keys --max-ms 6000 --frames none --cast " + kLong + "/own.keys", 2,
         cast(kLongShown, "it is the key script's file")},
        {"CastAtALongPathInNoFolder", "gobbla-headless.exe", kCastLike + kLong + "/none/c.cast", 2,
         cast(kLongShown, "No such file or directory")},
        {"KeyScriptAtALongPathMissing", "gobbla-headless.exe", "--keys " + kLong + "/none.keys", 2,
         keys(r, kLongShown, "No such file or directory")},
        // The devices' names, in any case, with any extension, in any
        // folder; and a folder.
        {"KeyScriptNamedNul", "gobbla-headless.exe", "--keys nul.keys", 2,
         keys(r, "nul.keys", "it names the device NUL, not a file")},
        {"KeyScriptNamedAuxInAFolder", "gobbla-headless.exe", "--keys sub/Aux.keys", 2,
         keys(r, "sub/Aux.keys", "it names the device AUX, not a file")},
        {"KeyScriptNamedCom1", "gobbla-headless.exe", "--keys 'sub\\com1.txt'", 2,
         keys(r, "sub\\\\com1.txt", "it names the device COM1, not a file")},
        {"KeyScriptNamedLpt9", "gobbla-headless.exe", "--keys LPT9", 2,
         keys(r, "LPT9", "it names the device LPT9, not a file")},
        {"KeyScriptNamedConin", "gobbla-headless.exe", "--keys 'conin$'", 2,
         keys(r, "conin$", "it names the device CONIN$, not a file")},
        {"KeyScriptAFolder", "gobbla-headless.exe", "--keys sub", 2, keys(r, "sub", "Is a directory")},
        {"CastNamedCon", "gobbla-headless.exe", kCastLike + "con.cast", 2,
         cast("con.cast", "it names the device CON, not a file")},
        {"CastNamedPrnWithSpaces", "gobbla-headless.exe", kCastLike + "'sub/prn .txt'", 2,
         cast("sub/prn .txt", "it names the device PRN, not a file")},
        {"CastAFolder", "gobbla-headless.exe", kCastLike + "sub", 2, cast("sub", "Is a directory")},
        {"ReplayNamedAux", "gobbla.exe", "--replay aux.keys", 2,
         keys("gobbla", "aux.keys", "it names the device AUX, not a file")},
        {"ReplayNamedNul", "gobbla.exe", "--replay NUL", 2,
         keys("gobbla", "NUL", "it names the device NUL, not a file")},
        {"ReplayAFolder", "gobbla.exe", "--replay sub", 2, keys("gobbla", "sub", "Is a directory")},
        {"RecordingNamedNul", "gobbla.exe", "--record nul.keys 2> err.txt", 2,
         recording("nul.keys", "it names the device NUL, not a file"), "err.txt", {"err.txt"}, true},
        {"RecordingNamedConout", "gobbla.exe", "--record 'sub/CONOUT$' 2> err.txt", 2,
         recording("sub/CONOUT$", "it names the device CONOUT$, not a file"), "err.txt", {"err.txt"}, true},
        {"RecordingAFolder", "gobbla.exe", "--record sub 2> err.txt", 2, recording("sub", "Is a directory"),
         "err.txt", {"err.txt"}, true},
    };
}

const std::string kOwnKeys = "0 enter\n5300 right\n";

// Every file below folder, by its path from there, and what it holds.
std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), folder).string()] = support::readFile(e.path().string());
    return files;
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Runs a case's line in folder; its exit status and standard error. A
// program that never ends is stopped after a minute (status 124).
ProgramRun runFileCase(const FileCase& c, const std::string& folder) {
    const std::string line = "exec timeout -k 5 60 env GOBBLA_NO_STATE=1 " + wineEnv() + " '" + kWindowsBuild +
                             "/programs/" + c.program + "' " + c.args;
    if (!c.console) return support::runProgram({"sh", "-c", "cd '" + folder + "' && " + line});
    // Wine gives a program in a terminal its console.
    const TmuxSession tm(100, 40,
                         "t=\"$(cd \"$(dirname \"$0\")\" && pwd)\"\n"
                         "cd '" + folder + "'\n"
                         "(" + line + ")\n"
                         "echo $? > \"$t/status.part\"; mv \"$t/status.part\" \"$t/status\"\n"
                         "exec sleep 1000\n");
    ProgramRun r;
    const auto status = tm.waitForFile("status", std::chrono::seconds(90));
    if (status) r.status = std::stoi(*status);
    else r.err = "no status in the terminal: " + tm.capture().dump();
    return r;
}

class PlayersFiles : public ::testing::TestWithParam<FileCase> {};

// Each refused with its words and its status, every file as it was and
// nothing beside them; or written, a cast the Linux runner's to the byte.
TEST_P(PlayersFiles, RefusedInWordsOrWrittenNothingElseChanged) {
    const FileCase& c = GetParam();
    ASSERT_TRUE(built(kHeadlessExe));
    ASSERT_TRUE(built(kGobblaExe));
    ScratchDir d;
    d.write("own.keys", kOwnKeys);
    d.write("old.cast", "an older cast\n");
    d.write("ro.cast", "a cast kept\n");
    std::filesystem::permissions(d.file("ro.cast"), std::filesystem::perms::owner_read);
    std::filesystem::create_directories(d.file("sub"));
    std::filesystem::create_directories(d.file(kLong));
    d.write(kLong + "/own.keys", kOwnKeys);
    auto before = filesBelow(d.path());

    const ProgramRun r = runFileCase(c, d.path());
    ASSERT_NE(r.status, 124) << "no end within a minute";
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string said = c.saidIn ? d.read(c.saidIn).value_or("") : r.err;
    EXPECT_EQ(withoutCarriageReturns(said), c.says.empty() ? "" : c.says + "\n");
    if (c.saidIn) {
        EXPECT_EQ(r.err, "");
    }

    auto after = filesBelow(d.path());
    for (const std::string& file : c.made) {
        ASSERT_TRUE(after.contains(file)) << file << " was not made";
        if (file.ends_with(".cast")) {
            const support::Run linux = support::runHeadless(
                kOwnKeys, {"--max-ms", "6000", "--frames", "none", "--cast", d.file("linux.cast")});
            ASSERT_EQ(linux.status, 0) << linux.err;
            EXPECT_TRUE(after[file] == d.read("linux.cast")) << file << " is not the Linux runner's cast";
            std::filesystem::remove(d.file("linux.cast"));
        }
        after.erase(file);
        before.erase(file);
    }
    // Nothing lost, changed or left behind (a part file, a file of a
    // device's name).
    for (const auto& [file, content] : after)
        EXPECT_TRUE(before.contains(file) && before[file] == content) << file << " was made or changed";
    for (const auto& [file, content] : before) EXPECT_TRUE(after.contains(file)) << file << " is gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayersFiles, ::testing::ValuesIn(fileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A run ended from outside while it writes its cast (held on a pipe that
// nobody reads, then killed) leaves nothing beside the cast's name: the
// part file goes with the process's handle.
TEST(GobblaHeadlessExe, ACastKilledInTheMiddleLeavesNothingBehind) {
    ASSERT_TRUE(built(kHeadlessExe));
    ScratchDir d;
    d.write("own.keys", "0 enter\n60000 enter\n");
    const ProgramRun r = support::runProgram(
        {"sh", "-c",
         "cd '" + d.path() + "' && { timeout -s KILL 4 env " + wineEnv() + " '" + kHeadlessExe +
             "' --keys own.keys --cast c.cast; echo $? > status; } | sleep 6"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("status"), "137\n") << "the runner was not held on its pipe";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"own.keys", "status"}));
}

// ---- Windows' own words for help ----

// /?, -? and /help, as a Windows user asks any program for its help: the
// help on standard output and exit 0, from both programs, with no console.
TEST(WindowsPrograms, GiveTheirHelpForWindowsWordsForIt) {
    struct Program {
        std::string exe;
        const char* usage;
    };
    for (const Program& p : {Program{kGobblaExe, "Usage: gobbla "}, Program{kHeadlessExe, "usage: gobbla-headless "}}) {
        ASSERT_TRUE(built(p.exe));
        for (const char* word : {"/?", "-?", "/help", "/HELP"}) {
            SCOPED_TRACE(p.exe + " " + word);
            std::vector<std::string> argv = wine();
            argv.insert(argv.end(), {p.exe, word});
            const ProgramRun r = support::runProgram(argv);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind(p.usage, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
}

// ---- The console object on the real console ----

struct Size {
    int cols, rows;
};
void PrintTo(const Size& s, std::ostream* os) { *os << s.cols << "x" << s.rows; }

class RealConsole : public ::testing::TestWithParam<Size> {};

// A terminal larger than every size the checks ask for, and one narrower
// than the 80 columns the console object starts at (so it is clamped).
TEST_P(RealConsole, TheConsoleObjectsChecksPass) {
    const Size size = GetParam();
    ASSERT_TRUE(built(kRealConsoleExe));
    const std::string script =
        "cd \"$(dirname \"$0\")\"\n"
        "env " + wineEnv() + " '" + kRealConsoleExe + "' --gtest_output=xml:results.xml\n"
        "echo $? > status.part; mv status.part status\n"
        "exec sleep 1000\n";
    TmuxSession tm(size.cols, size.rows, script);
    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value()) << tm.capture().dump();
    const auto results = tm.dir().read("results.xml");
    ASSERT_TRUE(results.has_value());
    EXPECT_NE(results->find("tests=\"12\""), std::string::npos) << *results;
    EXPECT_EQ(*status, "0\n") << *results;
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealConsole, ::testing::Values(Size{100, 40}, Size{64, 33}),
                         [](const auto& info) {
                             return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

// ---- The console given back ----

struct Ending {
    const char* name;  // the case of console_keeper_tests.exe
    int cols, rows;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

// Runs one case of console_keeper_tests.exe in a terminal of its own;
// returns the folder it worked in.
void runKeeperCase(const Ending& e, TmuxSession*& session) {
    ASSERT_TRUE(built(kKeeperExe));
    ASSERT_TRUE(built(kGobblaExe));
    const std::string script =
        "cd \"$(dirname \"$0\")\"\n"
        "GOBBLA_KEEPER_DIR=\"Z:$(pwd)\" env " + wineEnv() + " '" + kKeeperExe +
        "' --gtest_filter=" + e.name + " --gtest_output=xml:results.xml\n"
        "echo $? > status.part; mv status.part status\n"
        "exec sleep 1000\n";
    session = new TmuxSession(e.cols, e.rows, script);
    const auto status = session->waitForFile("status", std::chrono::seconds(200));
    ASSERT_TRUE(status.has_value()) << session->capture().dump();
    const auto results = session->dir().read("results.xml");
    ASSERT_TRUE(results.has_value());
    EXPECT_NE(results->find("tests=\"1\""), std::string::npos) << "no such case: " << *results;
    EXPECT_EQ(*status, "0\n") << *results;
}

class ConsoleGivenBack : public ::testing::TestWithParam<Ending> {};

TEST_P(ConsoleGivenBack, EveryValueReadsBackAsItWas) {
    TmuxSession* session = nullptr;
    runKeeperCase(GetParam(), session);
    delete session;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ConsoleGivenBack,
    ::testing::Values(Ending{"Keeper.CtrlCEventGivesEverythingBack", 100, 40},
                      Ending{"Keeper.AReplayOfAnyNameAndCtrlCEndsIt", 100, 40},
                      Ending{"Keeper.TheBestScorePersistsBetweenGames", 100, 40},
                      Ending{"Keeper.CtrlBreakEventGivesEverythingBack", 100, 40},
                      Ending{"Keeper.CtrlCAsAKeyEndsTheGameNeverStartsIt", 100, 40},
                      Ending{"Keeper.WithoutAConsoleTheRefusalChangesNothing", 100, 40},
                      Ending{"KeeperSmall.AConsoleTooSmallShowsTheNoticeUntilCtrlC", 40, 20}),
    [](const auto& info) {
        std::string name = info.param.name;
        return name.substr(name.find('.') + 1);
    });

// The same in a console window on a desktop (wineconsole on a private X
// display), where the window's size in pixels is given back too, and where
// a game alone in its console keeps its score shown until a key.
void runWindowedKeeperCase(const char* name) {
    ASSERT_TRUE(built(kKeeperExe));
    ASSERT_TRUE(built(kGobblaExe));
    ScratchDir dir("windowed");
    const ProgramRun r = support::runProgram(
        {"env", "WINEPREFIX=" + kWindowsBuild + "/wineprefix", "GOBBLA_KEEPER_DIR=Z:" + dir.path(), "timeout", "200",
         "sh", GOBBLA_WINDOWED, GOBBLA_WINE_RUN, kKeeperExe, std::string("--gtest_filter=") + name,
         "--gtest_output=xml:Z:" + dir.file("results.xml")});
    const auto results = dir.read("results.xml");
    ASSERT_TRUE(results.has_value()) << "status " << r.status << ": " << r.err;
    EXPECT_NE(results->find("tests=\"1\""), std::string::npos) << "no such case: " << *results;
    EXPECT_NE(results->find("failures=\"0\""), std::string::npos) << *results;
    EXPECT_EQ(results->find("<skipped"), std::string::npos) << *results;
}

class ConsoleWindowGivenBack : public ::testing::TestWithParam<const char*> {};

TEST_P(ConsoleWindowGivenBack, EveryValueReadsBackAsItWasPixelsToo) { runWindowedKeeperCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Endings, ConsoleWindowGivenBack,
                         ::testing::Values("Keeper.GameOverGivesEverythingBackAndPrintsTheScore",
                                           "Keeper.CtrlCEventGivesEverythingBack",
                                           "Keeper.CtrlCAsAKeyEndsTheGameNeverStartsIt",
                                           "Endings/KeeperOwnWindow.TheScoreStaysUntilAKey/CtrlCEvent",
                                           "Endings/KeeperOwnWindow.TheScoreStaysUntilAKey/CtrlCAsAKey"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(name.find('.') + 1);
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

// A whole game to its end, recorded on Windows: the console comes back,
// and the Linux runner replays the recording to the very screen the game
// ended on; the best game's recording kept beside the score is the same.
TEST(GobblaExe, AGameRecordedOnWindowsReplaysOnLinuxToTheSameScreen) {
    TmuxSession* session = nullptr;
    runKeeperCase(Ending{"Keeper.GameOverGivesEverythingBackAndPrintsTheScore", 100, 40}, session);
    std::unique_ptr<TmuxSession> owned(session);
    if (::testing::Test::HasFatalFailure()) return;
    const auto keys = session->dir().read("recording.keys");
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->find('\r'), std::string::npos) << "lines end in LF alone, as on Linux";
    EXPECT_NE(keys->find(" right\n"), std::string::npos) << "an arrow key by its name: " << *keys;
    // A first best: the best game's recording beside its score is the same.
    EXPECT_EQ(session->dir().read("appdata/Gobbla/best-game.keys"), keys);
    const auto screen = session->dir().read("screen.txt");
    ASSERT_TRUE(screen.has_value());

    const support::Run linux = support::runHeadless(*keys, {});
    ASSERT_EQ(linux.status, 0) << linux.err;
    ASSERT_TRUE(linux.parsed);
    EXPECT_EQ(linux.endReason, "exit");
    // The frame at the last key wait: the game over screen the player left.
    const support::Frame* last = nullptr;
    for (const support::Frame& f : linux.frames)
        if (f.at == "getch" || f.at == "getche") last = &f;
    ASSERT_NE(last, nullptr);
    std::string replayed;
    for (int y = 0; y < last->height; ++y) replayed += last->row(y) + "\n";
    EXPECT_EQ(*screen, replayed);
}

// ---- The game in a terminal ----

// Wine's console reads the terminal's keys only once the program first
// reads a key; until then the terminal is left in line mode. Keys are sent
// once the pane's terminal is out of it.
bool rawKeys(const TmuxSession& tm) {
    const std::string tty = tm.display("#{pane_tty}");
    const ProgramRun r = support::runProgram({"sh", "-c", "stty -a < '" + tty + "'"});
    return r.status == 0 && r.out.find("-icanon") != std::string::npos;
}

bool waitRawKeys(const TmuxSession& tm) {
    for (int i = 0; i < 600; ++i) {
        if (rawKeys(tm)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

const std::string kPrompt = "- Press Enter to start -";

// The title, then Enter: the maze with GET READY! where the rules put it.
void titleThenMaze(TmuxSession& tm) {
    ASSERT_TRUE(built(kGobblaExe));
    // The title: block letters, the prompt in yellow, the label in light blue.
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.text(12, 22, 24) == kPrompt; }))
        << tm.capture().dump();
    {
        const PaneScreen s = tm.capture();
        EXPECT_EQ(support::consoleTextColour(s.at(12, 22)), 14);
        EXPECT_EQ(s.text(21, 18, 7), "Pixwerk");
        EXPECT_EQ(support::consoleTextColour(s.at(21, 18)), 9);
        EXPECT_EQ(s.text(7, 1, 10), "██████████") << s.dump();
        EXPECT_EQ(support::consoleTextColour(s.at(7, 1)), 14);
    }
    EXPECT_TRUE(tm.waitForDisplay("#{pane_title}", "Gobbla by Quarzfeld"));
    EXPECT_EQ(tm.display("#{cursor_flag}"), "0");

    ASSERT_TRUE(waitRawKeys(tm));
    tm.keys({"Enter"});
    // The maze: walls in dark grey, dots, the player and the ghosts as
    // smileys, the lives, GET READY! in white.
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) {
        return s.text(1, 28, 6) == "Score:" && s.text(10, 17, 10) == "GET READY!";
    })) << tm.capture().dump();
    const PaneScreen s = tm.capture();
    EXPECT_EQ(support::consoleTextColour(s.at(10, 17)), 15);
    EXPECT_EQ(s.at(15, 21).ch, "☺");
    EXPECT_EQ(support::consoleTextColour(s.at(15, 21)), 14);
    std::string walls;
    for (int i = 0; i < 28; ++i) walls += "█";
    EXPECT_EQ(s.text(1, 1, 28), walls) << s.dump();
    EXPECT_EQ(support::consoleTextColour(s.at(1, 1)), 8);
    EXPECT_EQ(s.text(2, 2, 1), ".");
    EXPECT_EQ(s.text(24, 28, 3), "☺☺☺");
    EXPECT_TRUE(s.find("☻").has_value()) << s.dump();
    EXPECT_EQ(s.text(1, 29, 7), "Level:1");
}

TEST(GobblaExe, FromTheTitleToGameOverAndExitZero) {
    TmuxSession tm(100, 40, support::gameScript(kGobblaExe, wineEnv(), "2> err"));
    titleThenMaze(tm);
    if (::testing::Test::HasFatalFailure()) return;
    // Left alone, the player is caught three times (about 15 s of play).
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.text(10, 14, 10) == "Game Over!"; },
                           std::chrono::seconds(120)))
        << tm.capture().dump();
    EXPECT_EQ(tm.capture().text(8, 16, 6), "Score:");
    EXPECT_EQ(support::consoleTextColour(tm.capture().at(10, 14)), 12);
    tm.keys({"Enter"});
    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, "0\n");
    EXPECT_EQ(tm.dir().read("err"), "");
}

TEST(GobblaExe, RefusesToStartWithoutAConsole) {
    ASSERT_TRUE(built(kGobblaExe));
    // Standard output to a pipe: nothing to draw on, so nothing is drawn.
    std::vector<std::string> argv = wine();
    argv.push_back(kGobblaExe);
    const ProgramRun r = support::runProgram(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST(GobblaExe, AnArrowKeySteersThePlayer) {
    TmuxSession tm(100, 40, support::gameScript(kGobblaExe, wineEnv(), "2> err"));
    titleThenMaze(tm);
    if (::testing::Test::HasFatalFailure()) return;
    // The jingle over, the banner goes; the player is steered right, where
    // it could never be without the key (with no key it heads left).
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.text(10, 17, 10) == "          "; }))
        << tm.capture().dump();
    tm.keys({"Right"});
    EXPECT_TRUE(tm.waitFor([](const PaneScreen& s) {
        for (int x = 17; x <= 22; ++x)
            if (s.at(x, 21).ch == "☺") return support::consoleTextColour(s.at(x, 21)) == 14;
        return false;
    })) << tm.capture().dump();
}

}  // namespace
