// A recording proven by its replay: what the game reached, read from the
// build's gobbla-headless, every refusal before a replay, and every limit
// a runner can run into (stand-in runners, small shell scripts, misbehave
// on purpose).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <vector>
#include <string>
#include <thread>

#include "programs/hall/replay.h"
#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"
#include "tests/support/process.h"

namespace {

using programs::hall::Replay;
using programs::hall::ReplayLimits;
using Outcome = Replay::Outcome;

ReplayLimits limits(const std::string& runner = support::headlessPath()) {
    ReplayLimits l;
    l.runner = runner;
    if (GOBBLA_SANITIZED) l.memoryBytes = 0;
    return l;
}

std::string at(std::uint64_t ms) { return std::to_string(ms); }

// Halfway through tick n's pause: ticks 1 to n have moved the player.
std::uint64_t duringTick(std::uint64_t n) { return rules::tickAt(n) + rules::kTickMs / 2; }

// No child of this process is left, running or as a zombie.
void expectNoChildLeft() {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A stand-in runner: a shell script in the test's scratch folder.
class StandIn {
public:
    explicit StandIn(const std::string& body) : dir_("hall-runner") {
        dir_.write("runner", "#!/bin/sh\n" + body + "\n");
        ::chmod(path().c_str(), 0755);
    }
    std::string path() const { return dir_.file("runner"); }
    const support::ScratchDir& dir() const { return dir_; }

private:
    support::ScratchDir dir_;
};

// The real runner behind a stand-in that gives it a starting state, the way
// tools/fingerprint.sh reaches the kill screen.
std::string realRunnerWith(const std::string& sets) {
    return "exec '" + support::headlessPath() + "' " + sets + " \"$@\"";
}

// ---- What the game reached.
//
// With Enter at 0 level 1 begins; the player starts at column 15 of row 21
// heading left. Each tick eats the dot under the player, then steps:
// columns 15 and 14 hold none, 13 down to 7 one each (seven dots of 10
// points), and column 6 is wall, so tick n has eaten n - 2 dots, at most 7.
struct Reached {
    const char* what;
    std::string recording;
    int score, level;
    std::int64_t lengthMs;
};

void PrintTo(const Reached& c, std::ostream* os) { *os << c.what; }

const Reached kReached[] = {
    {"TitleOnly", "1000 end\n", 0, 0, 1000},
    {"TwoTicksEatNothing", "0 enter\n" + at(duringTick(2)) + " end\n", 0, 1, std::int64_t(duringTick(2))},
    {"ThreeDots", "0 enter\n" + at(duringTick(5)) + " end\n", 30, 1, std::int64_t(duringTick(5))},
    {"SixDots", "0 enter\n" + at(duringTick(8)) + " end\n", 60, 1, std::int64_t(duringTick(8))},
    {"UpToTheWall", "0 enter\n" + at(duringTick(9)) + " end\n", 70, 1, std::int64_t(duringTick(9))},
    {"StoppedByTheWall", "0 enter\n" + at(duringTick(12)) + " end\n", 70, 1, std::int64_t(duringTick(12))},
    // Standing at the wall the player is caught three times: the game over
    // screen keeps the score; the next key ends the game, before the mark.
    {"GameOverLeftByAKey", "0 enter\n40000 space\n40500 end\n", 70, 1, 40000},
    {"GameOverLeftAtTheMark", "0 enter\n40000 end\n", 70, 1, 40000},
};

class HallReplayReaches : public testing::TestWithParam<Reached> {};

TEST_P(HallReplayReaches, WhatTheRulesGive) {
    const Reached& c = GetParam();
    const Replay r = programs::hall::replay(c.recording, limits());
    ASSERT_EQ(r.outcome, Outcome::verified) << r.why;
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.lengthMs, c.lengthMs);
    expectNoChildLeft();
}

INSTANTIATE_TEST_SUITE_P(Games, HallReplayReaches, testing::ValuesIn(kReached),
                         [](const auto& info) { return std::string(info.param.what); });

// Numbers of several digits on the HUD: level 42 (41 before its setup)
// and a score from 123450, plus three dots.
TEST(HallReplay, ReadsTheHudsNumbersWhole) {
    const StandIn runner(realRunnerWith("--set levelcount=41 --set highscore=123450"));
    const Replay r = programs::hall::replay("0 enter\n" + at(duringTick(5)) + " end\n", limits(runner.path()));
    ASSERT_EQ(r.outcome, Outcome::verified) << r.why;
    EXPECT_EQ(r.score, 123480);
    EXPECT_EQ(r.level, 42);
}

// Level 255 cleared: setup counts level 256 (its HUD shows it during the
// jingle) and the kill screen follows, whose score row holds no number. It
// waits for two keys; the second is the end mark's moment.
TEST(HallReplay, TheKillScreenIsLevel256WithTheLastScore) {
    const StandIn runner(realRunnerWith("--set levelcount=255 --set highscore=5000"));
    const Replay r = programs::hall::replay("0 enter\n100000 space\n100001 end\n", limits(runner.path()));
    ASSERT_EQ(r.outcome, Outcome::verified) << r.why;
    EXPECT_EQ(r.score, 5000);
    EXPECT_EQ(r.level, 256);
    EXPECT_EQ(r.lengthMs, 100001);
}

// ---- Refused before any replay.

TEST(HallReplay, RefusesARecordingWithoutItsEndMark) {
    const StandIn never("exit 99");  // a replay would fail, not refuse
    const Replay r = programs::hall::replay("0 enter\n5500 up\n", limits(never.path()));
    EXPECT_EQ(r.outcome, Outcome::refused);
    EXPECT_EQ(r.why, "the recording has no end mark");
    EXPECT_EQ(programs::hall::replay("", limits(never.path())).outcome, Outcome::refused);
}

TEST(HallReplay, RefusesABadLineNamingIt) {
    const StandIn never("exit 99");
    const Replay r = programs::hall::replay("0 enter\n5500 jump\n9000 end\n", limits(never.path()));
    EXPECT_EQ(r.outcome, Outcome::refused);
    EXPECT_NE(r.why.find("line 2"), std::string::npos) << r.why;
    EXPECT_NE(r.why.find("'jump'"), std::string::npos) << r.why;
}

TEST(HallReplay, RefusesAnEndMarkPastTheLongestGame) {
    const StandIn never("exit 99");
    ReplayLimits l = limits(never.path());
    l.mostGameMs = 60000;
    EXPECT_EQ(programs::hall::replay("0 enter\n60001 end\n", l).outcome, Outcome::tooLong);
    // At the limit itself it is replayed (here by a runner that fails).
    EXPECT_EQ(programs::hall::replay("0 enter\n60000 end\n", l).outcome, Outcome::failed);
}

// The runner's own refusal, should it refuse what the reader took: its
// first line from "line N" on, never the path of the file it was given.
TEST(HallReplay, PassesOnTheRunnersRefusalWithoutPaths) {
    const StandIn runner("echo \"gobbla-headless: the key script '$2', line 7: no such key\" >&2\n"
                         "echo second line >&2\nexit 2");
    const Replay r = programs::hall::replay("0 enter\n9000 end\n", limits(runner.path()));
    EXPECT_EQ(r.outcome, Outcome::refused);
    EXPECT_EQ(r.why, "the recording, line 7: no such key");
}

// ---- Limits and failures.

// Processes whose command line is exactly argv, each with its state letter
// from /proc/PID/stat.
std::vector<char> processesRunning(const std::string& argv) {
    std::vector<char> states;
    const std::filesystem::path proc("/proc");
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(proc, e)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (support::readFile(entry.path() / "cmdline") != argv) continue;
        const std::string stat = support::readFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(") ");
        states.push_back(close == std::string::npos ? '?' : stat[close + 2]);
    }
    return states;
}

TEST(HallReplay, StopsARunnerOverTheWallLimitAndLeavesNothingBehind) {
    // The runner waits for a child of its own, known by its argument (the
    // runner may write no file to say its process id).
    const std::string seconds = "61." + std::to_string(::getpid() % 1000);
    const StandIn runner("sleep " + seconds + " & wait");
    ReplayLimits l = limits(runner.path());
    l.wall = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    const Replay r = programs::hall::replay("0 enter\n9000 end\n", l);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, "the replay took longer than 300 ms");
    EXPECT_LT(took, std::chrono::seconds(30));  // far below the sleep's minute
    expectNoChildLeft();
    // The runner's own child went with its group: gone, or a zombie until
    // whoever inherited it reaps it; never still asleep. A killed process
    // takes a moment to die, longer on a busy machine: a bounded wait.
    const std::string argv = std::string("sleep\0", 6) + seconds + std::string(1, '\0');
    const auto alive = [&] {
        for (const char state : processesRunning(argv))
            if (state != 'Z') return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (alive() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive()) << "the runner's child outlived its group";
}

// The real runner stopped in the middle of an hour's records.
TEST(HallReplay, StopsTheRealRunnerOverTheWallLimit) {
    ReplayLimits l = limits();
    l.wall = std::chrono::milliseconds(20);  // an hour of play takes it some 350 ms of CPU
    const Replay r = programs::hall::replay("0 enter\n5500 up\n3600000 end\n", l);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, "the replay took longer than 20 ms");
    expectNoChildLeft();
}

TEST(HallReplay, StopsARunnerOverTheOutputLimit) {
    ReplayLimits l = limits();
    l.outputBytes = 100000;  // some twenty frames
    const Replay r = programs::hall::replay("0 enter\n30000 end\n", l);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, "the replay printed more than 100000 bytes of records");
    expectNoChildLeft();
}

TEST(HallReplay, SaysWhichSignalKilledTheRunner) {
    const StandIn runner("kill -SEGV $$");
    const Replay r = programs::hall::replay("0 enter\n9000 end\n", limits(runner.path()));
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, "the runner was killed by SIGSEGV");
    expectNoChildLeft();
}

TEST(HallReplay, StopsARunnerOverTheCpuLimit) {
    const StandIn runner("while :; do :; done");
    ReplayLimits l = limits(runner.path());
    l.cpuSeconds = 1;
    l.wall = std::chrono::seconds(60);
    const Replay r = programs::hall::replay("0 enter\n9000 end\n", l);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, "the replay used more than 1 s of CPU time");
    expectNoChildLeft();
}

// The runner in less address space than a long script's keys need.
TEST(HallReplay, StopsARunnerOverTheMemoryLimit) {
    if (GOBBLA_SANITIZED) {
        GTEST_SKIP() << "a sanitizer's runner takes no memory limit";
    }
    std::string recording = "0 enter";
    for (int i = 0; i < 1000000; ++i) recording += " 13";
    recording += "\n1000 end\n";
    ReplayLimits l = limits();
    l.memoryBytes = 12u << 20;
    const Replay r = programs::hall::replay(recording, l);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, "the replay needed more than 12 MiB of memory");
    expectNoChildLeft();
}

struct Failure {
    const char* what;
    std::string runnerBody;
    const char* why;
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.what; }

const Failure kFailures[] = {
    {"RecordsCutShort", "echo 'frame t=0 at=end size=30x31 cursor=0,0'", "the runner's records ended before their end record"},
    {"NoEndRecord", "echo 'title Gobbla by Quarzfeld'", "the runner's records ended before their end record"},
    {"NotRecords", "echo 'Score: 999999'; echo 'end t=1 reason=exit code=0'", "the runner's records could not be read"},
    {"RecordsNotWritten", "exit 1", "the runner could not write its records"},
    {"OtherStatus", "exit 3", "the runner failed (exit status 3)"},
};

class HallReplayFails : public testing::TestWithParam<Failure> {};

TEST_P(HallReplayFails, SayingWhy) {
    const StandIn runner(GetParam().runnerBody);
    const Replay r = programs::hall::replay("0 enter\n9000 end\n", limits(runner.path()));
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, GetParam().why);
    expectNoChildLeft();
}

INSTANTIATE_TEST_SUITE_P(Runners, HallReplayFails, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(HallReplay, SaysWhenTheRunnerCannotStart) {
    const support::ScratchDir dir("hall-missing");
    const Replay r = programs::hall::replay("0 enter\n9000 end\n", limits(dir.file("no-runner")));
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.why, "the runner could not be started: No such file or directory");
    expectNoChildLeft();
}

// Several workers at once, each with its own process, pipes and file.
TEST(HallReplay, RunsInSeveralThreadsAtOnce) {
    const std::string recording = "0 enter\n" + at(duringTick(5)) + " end\n";
    Replay results[4];
    {
        std::thread workers[4];
        for (int i = 0; i < 4; ++i)
            workers[i] = std::thread([&, i] { results[i] = programs::hall::replay(recording, limits()); });
        for (auto& w : workers) w.join();
    }
    for (const Replay& r : results) {
        EXPECT_EQ(r.outcome, Outcome::verified) << r.why;
        EXPECT_EQ(r.score, 30);
    }
    expectNoChildLeft();
}

// ---- The digest and the end mark, as the runner reads a recording.

TEST(HallDigest, IsTheSameForTheSameKeysHoweverWritten) {
    const std::string plain = "0 enter\n5500 up\n7000 left\n12000 end\n";
    const std::string variants[] = {
        "# a comment\n\n0 13\n5500 224 72\n7000 0xE0 0x4b\n12000 end\n",
        "0\tenter   # start\n7000 left\n5500 up\r\n\n12000 end",  // lines out of time order, CR, no last LF
        "5500 0xe0 72\n0 enter\n12000 end\n7000 224 75\n",
        "0 enter\n5500 224\n5500 72\n7000 left\n12000 end\n",  // one moment's bytes over two lines
    };
    const std::string expected = programs::hall::digest(plain);
    EXPECT_EQ(expected.size(), 64u);
    for (const auto& v : variants) EXPECT_EQ(programs::hall::digest(v), expected) << v;
}

TEST(HallDigest, DiffersForAnotherGame) {
    const std::string plain = "0 enter\n5500 up\n7000 left\n12000 end\n";
    const std::string d = programs::hall::digest(plain);
    const std::string others[] = {
        "0 enter\n5501 up\n7000 left\n12000 end\n",          // a key moved by a millisecond
        "0 enter\n5500 down\n7000 left\n12000 end\n",        // another key
        "0 enter\n5500 up\n7000 left\n12001 end\n",          // the end mark moved
        "0 enter\n5500 up\n7000 left\n",                     // no end mark
        "0 enter\n5500 up\n7000 left\n7000 left\n12000 end\n",  // a key twice
        "0 enter\n7000 72\n7000 224\n12000 end\n",           // one moment's bytes in another order
    };
    for (const auto& o : others) EXPECT_NE(programs::hall::digest(o), d) << o;
    // A recording the runner refuses is not taken for one it plays.
    EXPECT_NE(programs::hall::digest("0 enter\n5500 up\n7000 left\n12000 end\nx\n"), d);
}

TEST(HallEndMark, IsReadAsTheRunnerReadsIt) {
    EXPECT_EQ(programs::hall::endMarkMs("0 enter\n12000 end\n"), 12000);
    EXPECT_EQ(programs::hall::endMarkMs("0 enter\n  12000\tend  # left here\n"), 12000);
    EXPECT_EQ(programs::hall::endMarkMs("0 enter\n12000 end"), 12000);  // no last line end
    EXPECT_EQ(programs::hall::endMarkMs("0 enter\n"), -1);
    EXPECT_EQ(programs::hall::endMarkMs(""), -1);
    EXPECT_EQ(programs::hall::endMarkMs("0 enter\n12000 end\n12000 end\n"), -1);  // refused: two marks
    EXPECT_EQ(programs::hall::endMarkMs("0 enter\n12000 end\n13000 up\n"), -1);  // refused: a key after it
    EXPECT_EQ(programs::hall::endMarkMs("1000000000000000 end\n"), 1000000000000000);
}

}  // namespace
