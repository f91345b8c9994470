// Record and replay in a real terminal: `gobbla --record` in tmux with keys
// sent by the test, ended by Ctrl-C, SIGTERM or a hang-up; the recording
// marks where it ended, and replayed by gobbla-headless (the runner shows
// every screen the terminal showed, in order, and stops at the last one),
// by its cast, and by `gobbla --replay` (which passes through those same
// screens and stops at the last one, saying so, until a key); a replay
// whose keys run out waits and says so below the window; a replay keeps
// the player's time and ignores the keyboard; a bad script is refused
// before the terminal is touched, with the runner's own words; the
// player's files are left whole: a recording that cannot be written further
// keeps its whole lines and the game goes on, a game that cannot start
// leaves the file as it was. Its first game is a new best: the best game's
// recording beside the score is the recording's lines, and replayed it
// reaches the score kept.
//
// To read a screen that does not change under the reader, the game is
// stopped (SIGSTOP) for each capture: a stopped game writes nothing, and its
// pauses, timed from the monotonic clock, cannot end early meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "host/script/key_script.h"
#include "host/script/key_script_writer.h"
#include "programs/player/demo.h"
#include "tests/support/headless_run.h"
#include "tests/support/tmux_session.h"

namespace {

using support::PaneCell;
using support::PaneScreen;
using support::ProgramRun;
using support::ScratchDir;
using support::TmuxSession;
using support::consoleBackColour;
using support::consoleTextColour;
using support::gameScript;
using support::runProgram;

// The program under test: the build's gobbla.
const std::string kGobbla = GOBBLA_PATH;

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kCols = 80, kRows = 40;

std::string xterm() { return "TERM=xterm-256color LC_ALL=C.UTF-8"; }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool titleShown(const PaneScreen& s) { return s.find("- Press Enter to start -").has_value(); }
bool playShown(const PaneScreen& s) { return s.find("Score:").has_value() && s.find("Level:").has_value(); }
bool readyShown(const PaneScreen& s) { return s.find("GET READY!").has_value(); }

pid_t gamePid(const TmuxSession& tm) { return static_cast<pid_t>(tm.programPid()); }

char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() ? all[close + 2] : '?';
}

// Stops the game and waits until tmux has shown all it wrote.
PaneScreen stopAndCapture(const TmuxSession& tm, pid_t pid) {
    ::kill(pid, SIGSTOP);
    for (int i = 0; i < 500 && processState(pid) != 'T'; ++i) sleepMs(2);
    PaneScreen last = tm.capture();
    for (int i = 0; i < 50; ++i) {
        sleepMs(30);
        PaneScreen again = tm.capture();
        if (again.dump() == last.dump()) break;
        last = again;
    }
    return last;
}

void resume(pid_t pid) { ::kill(pid, SIGCONT); }

// Whether the pane shows frame f's window, centred as the host centres it:
// every cell's character and background, and the text colour of every
// cell that shows one.
bool shows(const PaneScreen& s, const support::Frame& f) {
    const int left = (s.cols() - f.width) / 2, top = (s.rows() - f.height) / 2;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const PaneCell& c = s.at(left + x, top + y);
            if (c.ch != f.cells(x, y, 1)) return false;
            const int attr = f.attr(x, y);
            if (consoleBackColour(c) != (attr >> 4)) return false;
            if (c.ch != " " && consoleTextColour(c) != (attr & 15)) return false;
        }
    return true;
}

// The first frame from index `from` on that the pane shows, or -1.
int findFrame(const support::Run& run, const PaneScreen& s, std::size_t from = 0) {
    for (std::size_t i = from; i < run.frames.size(); ++i)
        if (shows(s, run.frames[i])) return static_cast<int>(i);
    return -1;
}

std::vector<host::script::KeyEvent> parseScript(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::vector<host::script::KeyEvent> events;
    if (!host::script::parseKeyScript(in, events, error)) events.clear();
    return events;
}

// The score a frame of play shows on its status line ("Score: N"), or -1.
int scoreShown(const support::Frame& f) {
    for (int y = 0; y < f.height; ++y) {
        const std::string row = f.row(y);
        const auto at = row.find("Score:");
        if (at != std::string::npos) return std::atoi(row.c_str() + at + 6);
    }
    return -1;
}

// ---- A game recorded, replayed by the runner and in the terminal ------------

struct Ending {
    const char* name;
    int signal;  // 0: Ctrl-C typed in the terminal
    const char* status;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class RecordedGame : public ::testing::TestWithParam<Ending> {};

TEST_P(RecordedGame, ReplaysToEveryScreenItShowed) {
    const Ending& ending = GetParam();
    const Steady::time_point launched = Steady::now();
    TmuxSession tm(kCols, kRows, gameScript(kGobbla, xterm(), "--record game.keys 2> err"));
    const pid_t pid = gamePid(tm);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(tm.waitFor(titleShown)) << tm.capture().dump();

    // The title waits for the player; an arrow during the jingle; then
    // steering in play at moments of the test's choosing.
    sleepMs(700);
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor(readyShown)) << tm.capture().dump();
    tm.keys({"Left"});
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return playShown(s) && !readyShown(s); }))
        << tm.capture().dump();
    std::vector<PaneScreen> seen;
    const std::vector<std::pair<int, const char*>> steps = {
        {400, "Up"}, {900, "Right"}, {0, nullptr}, {1300, "Down"}, {500, "Left"},
        {0, nullptr}, {700, "Up"}, {350, "Right"}, {900, nullptr}};
    for (const auto& [ms, key] : steps) {
        sleepMs(ms);
        if (key) {
            tm.keys({key});
        } else {
            seen.push_back(stopAndCapture(tm, pid));
            resume(pid);
        }
    }
    // The last screen, and the game ended while it stands.
    seen.push_back(stopAndCapture(tm, pid));
    if (ending.signal == 0)
        tm.keys({"C-c"});
    else
        ::kill(pid, ending.signal);
    resume(pid);
    const auto status = tm.waitForFile("status");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, ending.status);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - launched);
    EXPECT_EQ(tm.dir().read("err"), "");

    // The recording: a comment naming the program, then whole lines only.
    const std::string script = tm.dir().read("game.keys").value_or("");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.rfind("# gobbla ", 0), 0u) << script;
    EXPECT_EQ(script.back(), '\n') << script;
    std::string error;
    const std::vector<host::script::KeyEvent> events = parseScript(script, error);
    ASSERT_EQ(error, "") << script;
    EXPECT_NE(script.find(" enter\n"), std::string::npos) << script;
    EXPECT_NE(script.find(" left\n"), std::string::npos) << script;
    EXPECT_NE(script.find(" right\n"), std::string::npos) << script;
    // Enter, then seven arrows of two bytes each: every byte read is kept.
    EXPECT_EQ(events.size(), 15u) << script;
    ASSERT_FALSE(events.empty());
    const std::uint64_t lastKey = events.back().time;
    // The end mark, last: where the game was left, on the game clock,
    // which never runs ahead of real time.
    const auto markAt = script.rfind('\n', script.size() - 2) + 1;
    const std::string mark = script.substr(markAt);
    ASSERT_TRUE(mark.ends_with(" end\n")) << script;
    const std::uint64_t endT = std::stoull(mark);
    EXPECT_GE(endT, lastKey);
    EXPECT_LE(endT, static_cast<std::uint64_t>(elapsed.count()));

    // The runner, from the script alone: every screen in order, and it
    // stops at the mark, on the last screen the player saw.
    const support::Run run = support::runHeadless(script);
    ASSERT_TRUE(run.parsed);
    EXPECT_EQ(run.endReason, "end-mark");
    EXPECT_EQ(run.endT, endT);
    std::size_t from = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const int at = findFrame(run, seen[i], from);
        ASSERT_GE(at, 0) << "screen " << i << " never shown by the runner:\n" << seen[i].dump() << script;
        from = static_cast<std::size_t>(at);
    }
    EXPECT_TRUE(shows(seen.back(), run.last())) << "the runner went on past the last screen:\n"
                                                << seen.back().dump() << script;
    const std::uint64_t lastT = run.last().t;
    // Score and lives are on the screens compared; the last one was in play.
    EXPECT_TRUE(playShown(seen.back())) << seen.back().dump();

    // The first game's score is a new best: beside it, its recording, the
    // same lines as --record's file, which reach that score when replayed.
    const std::optional<std::string> best = tm.dir().read("state/gobbla/best-score");
    ASSERT_TRUE(best.has_value());
    const int kept = std::atoi(best->c_str());
    ASSERT_GT(kept, 0) << "no dot eaten:\n" << seen.back().dump();
    EXPECT_EQ(tm.dir().read("state/gobbla/best-game.keys"), script);
    EXPECT_EQ(scoreShown(run.last()), kept);

    // The cast ends there too.
    ScratchDir castDir;
    castDir.write("game.keys", script);
    const ProgramRun cast = runProgram({support::headlessPath(), "--keys", castDir.file("game.keys"), "--frames",
                                       "none", "--cast", castDir.file("game.cast")});
    ASSERT_EQ(cast.status, 0) << cast.err;
    const std::string castText = castDir.read("game.cast").value_or("");
    const auto lastEvent = castText.rfind("\n[", castText.size() - 2);
    ASSERT_NE(lastEvent, std::string::npos) << castText.substr(0, 200);
    // Its last event, the cursor shown again, at the moment the game was left.
    EXPECT_NEAR(std::stod(castText.substr(lastEvent + 2)), static_cast<double>(endT) / 1000, 1e-9);
    EXPECT_TRUE(castText.ends_with("\\u001b[?25h\"]\n")) << castText.substr(castText.size() - 100);

    if (ending.signal != 0) return;

    // The same script through --replay: it passes through the screens the
    // runner showed, and stops at the last one, saying so, until a key.
    // Stopped and let go in short steps near the end, the game shows each
    // tick's screen in turn, and each must be one the runner showed.
    ScratchDir copy;
    copy.write("game.keys", script);
    const Steady::time_point started = Steady::now();
    TmuxSession rp(kCols, kRows, gameScript(kGobbla, xterm(), "--replay '" + copy.file("game.keys") + "' 2> err"));
    const pid_t replayPid = gamePid(rp);
    ASSERT_GT(replayPid, 0);
    const auto target = started + std::chrono::milliseconds(lastT) - 1500ms;
    while (Steady::now() < target) sleepMs(50);
    const std::string message = programs::player::kEndOfRecording;
    const auto saysEnd = [&](const PaneScreen& s) {
        return s.text(0, kRows - 1, static_cast<int>(message.size())) == message;
    };
    bool ended = false;
    std::size_t at = 0;
    for (int step = 0; step < 2000 && !ended; ++step) {
        const PaneScreen s = stopAndCapture(rp, replayPid);
        const int i = findFrame(run, s, at);
        ASSERT_GE(i, 0) << "a screen the runner never showed (after frame " << at << "):\n" << s.dump();
        at = static_cast<std::size_t>(i);
        ended = saysEnd(s);
        if (ended) {
            EXPECT_TRUE(shows(s, run.last())) << "ended elsewhere:\n" << s.dump();
        }
        resume(replayPid);
        sleepMs(40);
    }
    ASSERT_TRUE(ended);
    // It stays there, and a key leaves.
    sleepMs(600);
    const PaneScreen still = rp.capture();
    EXPECT_TRUE(saysEnd(still) && shows(still, run.last())) << still.dump();
    rp.keys({"Space"});
    // The pane's shell has no job control, as a terminal of the game's own:
    // the score waits for a key below it.
    ASSERT_TRUE(rp.waitFor([](const PaneScreen& s) { return s.find("Press any key to close").has_value(); }))
        << rp.capture().dump();
    rp.keys({"Space"});
    EXPECT_EQ(rp.waitForFile("status"), "0\n");
    EXPECT_EQ(rp.dir().read("err"), "");
    EXPECT_EQ(rp.dir().read("before"), rp.dir().read("after"));
}

const Ending kEndings[] = {
    {"ctrl_c", 0, "130\n"},
    {"sigterm", SIGTERM, "143\n"},
    {"sighup", SIGHUP, "129\n"},
};

INSTANTIATE_TEST_SUITE_P(Endings, RecordedGame, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A replay whose keys run out --------------------------------------------

struct Room {
    const char* name;
    int cols, rows;
    bool message;        // a row below the 50 by 25 title window
    const char* leave;   // the key that leaves
    const char* status;  // and the status then
};

void PrintTo(const Room& r, std::ostream* os) { *os << r.cols << "x" << r.rows; }

class ReplayEnd : public ::testing::TestWithParam<Room> {};

TEST_P(ReplayEnd, WaitsAndSaysSoBelowTheWindowUntilAKey) {
    const Room& room = GetParam();
    ScratchDir d;
    d.write("none.keys", "# no keys: the title waits\n");
    TmuxSession tm(room.cols, room.rows,
                   gameScript(kGobbla, xterm(), "--replay '" + d.file("none.keys") + "' 2> err"));
    const std::string message = programs::player::kEndOfRecording;
    if (room.message) {
        ASSERT_TRUE(tm.waitFor([&](const PaneScreen& s) {
            return titleShown(s) && s.text(0, room.rows - 1, static_cast<int>(message.size())) == message;
        })) << tm.capture().dump();
        EXPECT_EQ(consoleTextColour(tm.capture().at(0, room.rows - 1)), 7);
    } else {
        ASSERT_TRUE(tm.waitFor(titleShown)) << tm.capture().dump();
    }
    EXPECT_FALSE(tm.capture().find("End of the recording").has_value() && !room.message) << tm.capture().dump();
    // The key that leaves reaches no game: the title stays to the end.
    // Where nothing says the end has come, a key typed before it is dropped
    // with the rest: the key again, until one leaves.
    // The game's end (status 0) then waits under the score for one more key,
    // the pane's shell having no job control (a terminal of its own).
    const std::string closing = "Press any key to close";
    std::optional<std::string> status;
    for (int i = 0; i < 60 && !status; ++i) {
        tm.keys({room.leave});
        const bool closes = tm.waitFor(
            [&](const PaneScreen& s) { return s.find(closing).has_value() || tm.dir().read("status"); },
            std::chrono::seconds(room.message ? 60 : 1));
        if (closes && tm.capture().find(closing).has_value()) tm.keys({"Space"});
        status = tm.waitForFile("status", std::chrono::seconds(closes ? 60 : 1));
    }
    EXPECT_EQ(status, room.status);
    EXPECT_FALSE(readyShown(tm.capture())) << tm.capture().dump();
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    EXPECT_EQ(tm.dir().read("err"), "");
    // A replay's score was earned when it was recorded: no best score kept.
    EXPECT_EQ(tm.dir().read("state/gobbla/best-score"), std::nullopt);
}

const Room kRooms[] = {
    {"roomy", 80, 40, true, "Enter", "0\n"},
    {"one_row_below", 50, 26, true, "C-c", "130\n"},
    {"exact_fit", 50, 25, false, "Space", "0\n"},
};

INSTANTIATE_TEST_SUITE_P(Rooms, ReplayEnd, ::testing::ValuesIn(kRooms),
                         [](const auto& info) { return std::string(info.param.name); });

// A replay keeps the player's time: the title waits as long as it did.
TEST(Replay, KeepsThePlayersTime) {
    ScratchDir d;
    d.write("late.keys", "2500 enter\n");
    const Steady::time_point launched = Steady::now();
    TmuxSession tm(kCols, kRows, gameScript(kGobbla, xterm(), "--replay '" + d.file("late.keys") + "' 2> err"));
    ASSERT_TRUE(tm.waitFor(titleShown)) << tm.capture().dump();
    tm.keys({"Enter"});  // ignored: the script's Enter comes later
    ASSERT_TRUE(tm.waitFor(readyShown)) << tm.capture().dump();
    EXPECT_GE(Steady::now() - launched, 2500ms);
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
}

// ---- Refusals, before the terminal is touched -------------------------------

TEST(Replay, ABadScriptIsRefusedWithTheRunnersWords) {
    const char* const kBad[] = {"0 enter\n100 upp\n", "x enter\n", "5\n", "0 256\n"};
    for (const char* bad : kBad) {
        SCOPED_TRACE(bad);
        ScratchDir d;
        d.write("bad.keys", bad);
        const std::string file = d.file("bad.keys");
        const ProgramRun runner = runProgram({"sh", "-c", "'" + support::headlessPath() + "' --keys '" + file +
                                                             "' 2>&1 >/dev/null"});
        EXPECT_EQ(runner.status, 2);
        const std::string prefix = "gobbla-headless: ";
        ASSERT_EQ(runner.out.rfind(prefix, 0), 0u) << runner.out;
        const std::string words = runner.out.substr(prefix.size());

        // Without a terminal: refused for the script, not for the terminal.
        const ProgramRun plain =
            runProgram({"sh", "-c", "'" + kGobbla + "' --replay '" + file + "' 2>&1 </dev/null"});
        EXPECT_EQ(plain.status, 2);
        EXPECT_EQ(plain.out, "gobbla: " + words);

        // In a terminal: the same, and the terminal as it was.
        TmuxSession tm(kCols, kRows, gameScript(kGobbla, xterm(), "--replay '" + file + "' 2> err"));
        EXPECT_EQ(tm.waitForFile("status"), "2\n");
        EXPECT_EQ(tm.dir().read("err"), "gobbla: " + words);
        EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
        EXPECT_EQ(tm.display("#{alternate_on} #{pane_title}"), "0 user-title");
    }
}

// A replay's file that cannot be read: why, in the system's words, as the
// runner says it.
TEST(Replay, AFileThatCannotBeReadSaysWhy) {
    struct Case {
        const char* file;
        const char* why;
    };
    ScratchDir d;
    const std::string fifo = d.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO whose writer holds it open and writes nothing: refused after a
    // bounded wait, never waited on for good.
    const std::string idle = "sleep 30 > '" + fifo + "' & w=$!; ";
    const std::string stop = "; s=$?; kill $w; exit $s";
    for (const Case c : {Case{"/", "Is a directory"}, Case{"/nonexistent/game.keys", "No such file or directory"},
                         Case{fifo.c_str(), "nothing came for 5 seconds"}}) {
        SCOPED_TRACE(c.file);
        const bool isFifo = c.file == fifo;
        const ProgramRun plain = runProgram({"sh", "-c", (isFifo ? idle : "") + "'" + kGobbla + "' --replay '" +
                                                             c.file + "' 2>&1 </dev/null" + (isFifo ? stop : "")});
        EXPECT_EQ(plain.status, 2);
        EXPECT_EQ(plain.out, std::string("gobbla: cannot read the key script '") + c.file + "': " + c.why + "\n");
    }
}

// A terminal the game refuses leaves the recording's file as it was, and
// makes none.
TEST(Record, ATerminalRefusedLeavesTheFileAsItWas) {
    ScratchDir d;
    d.write("old.keys", "# an older game\n1652 enter\n");
    for (const char* name : {"old.keys", "new.keys"}) {
        SCOPED_TRACE(name);
        TmuxSession tm(kCols, kRows, gameScript(kGobbla, "TERM=dumb", "--record '" + d.file(name) + "' 2> err"));
        EXPECT_EQ(tm.waitForFile("status"), "1\n");
        EXPECT_NE(tm.dir().read("err").value_or(""), "");
    }
    EXPECT_EQ(d.read("old.keys"), "# an older game\n1652 enter\n");
    EXPECT_EQ(d.read("new.keys"), std::nullopt);
}

// A recording that can be written no further (here the file size limit, a
// few bytes past its first line) keeps every whole line; the game goes on,
// and once the terminal is given back one line says where it stopped. The
// standard error closed, that line goes nowhere, never into the recording.
TEST(Record, AFileThatFillsUpKeepsItsWholeLinesAndTheGameGoesOn) {
    const ProgramRun version = runProgram({kGobbla, "--version"});
    ASSERT_EQ(version.out.rfind("gobbla ", 0), 0u) << version.out;
    const std::string header =
        host::script::keyScriptHeader("gobbla", version.out.substr(7, version.out.size() - 8));
    const std::string limit = "prlimit --fsize=" + std::to_string(header.size() + 4);
    TmuxSession tm(kCols, kRows, gameScript(kGobbla, xterm() + " " + limit, "--record game.keys 2> err"));
    ASSERT_TRUE(tm.waitFor(titleShown)) << tm.capture().dump();
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor(readyShown)) << tm.capture().dump();  // the game went on
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    EXPECT_EQ(tm.dir().read("game.keys"), header);
    const std::string err = tm.dir().read("err").value_or("");
    EXPECT_EQ(err.rfind("gobbla: the recording 'game.keys' stops at ", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with(" ms of game time: File too large\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));

    // No standard error, and a warning due at the end (no folder for the
    // best score): the recording stays a key script, and ends with its mark.
    TmuxSession closed(kCols, kRows,
                       gameScript(kGobbla, xterm() + " XDG_STATE_HOME=/dev/null/state", "--record game.keys 2>&-"));
    ASSERT_TRUE(closed.waitFor(titleShown)) << closed.capture().dump();
    closed.keys({"C-c"});
    EXPECT_EQ(closed.waitForFile("status"), "130\n");
    const std::string script = closed.dir().read("game.keys").value_or("");
    std::string error;
    EXPECT_TRUE(parseScript(script, error).empty()) << script;
    EXPECT_EQ(error, "") << script;
    EXPECT_EQ(script.rfind(header, 0), 0u) << script;
    EXPECT_TRUE(script.ends_with(" end\n")) << script;
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2) << script;
}

// Refused at once, in words, before the terminal is touched: a file that
// cannot be made, a FIFO nobody reads (never waited for), and the terminal
// itself, by any name (its lines would be drawn over the game's).
TEST(Record, AFileThatCannotBeWrittenIsRefused) {
    ScratchDir d;
    ASSERT_EQ(::mkfifo(d.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string file;
        const char* why;
    };
    const Case cases[] = {
        {"/nonexistent-folder/x.keys", "No such file or directory"},
        {d.file("fifo"), "it is a pipe nobody reads"},
        {"/dev/tty", "it is a terminal"},
        {"/dev/stdout", "it is a terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TmuxSession tm(kCols, kRows, gameScript(kGobbla, xterm(), "--record '" + c.file + "' 2> err"));
        EXPECT_EQ(tm.waitForFile("status"), "2\n");
        EXPECT_EQ(tm.dir().read("err"), "gobbla: cannot write the recording '" + c.file + "': " + c.why + "\n");
        EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
        EXPECT_EQ(tm.display("#{alternate_on}"), "0");
    }
}

// A recording into a pipe whose reader has stopped reading: the game plays
// on (its screen drawn, Ctrl-C answered at once), and the recording stops
// with one line saying where.
TEST(Record, APipeThatIsNotReadStopsTheRecordingNotTheGame) {
    ScratchDir d;
    const std::string fifo = d.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that never reads, and a pipe already full of another's bytes.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    TmuxSession tm(kCols, kRows, gameScript(kGobbla, xterm(), "--record '" + fifo + "' 2> err"));
    ASSERT_TRUE(tm.waitFor(titleShown)) << tm.capture().dump();
    tm.keys({"Enter"});
    ASSERT_TRUE(tm.waitFor(readyShown)) << tm.capture().dump();  // the game went on
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    const std::string err = tm.dir().read("err").value_or("");
    EXPECT_EQ(err.rfind("gobbla: the recording '" + fifo + "' stops at ", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with(" ms of game time: its reader does not read\n")) << err;
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    ::close(filler);
    ::close(reader);
}

}  // namespace
