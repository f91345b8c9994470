// The headless runner's contract: options, key scripts and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"
#include "tests/support/process.h"

namespace {

using support::runHeadless;

// The title screen ends with Enter at 0; level 1's setup plays the jingle;
// every tick ends in a 150 ms pause (rules::tickAt).

TEST(RunnerOptions, BadOptionsExitTwoWithAMessageAndNoOutput) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "sometimes"},
        {"--frames"},
        {"--set", "speed=3"},
        {"--set", "levelcount"},
        {"--set", "levelcount=abc"},
        {"--set", "levelcount=256"},
        {"--set", "livescount=-1"},
        {"--set", "highscore=1e3"},
        {"--set", "highscore=99999999999"},
        {"--set", "highscore=2000000001"},  // a whole game's points could overflow it
        {"--set"},
        {"--max-ms"},
        {"--max-ms", "-5"},
        {"--max-ms", "ten"},
        {"--keys", "/nonexistent/keys"},
        {"--keys"},
        {"--bogus"},
        {"stray"},
        // Bytes that would act on the user's terminal are shown, not sent.
        {"\x1b[2J\x1b]0;owned\x07"},
        {"--frames", "\x1b[31m"},
        {"--set", "\x1b[2J=1"},
        {"--set", "highscore=\x07"},
        {"--max-ms", "\x9b" "2J"},
        {"--keys", "/nonexistent/\x1b[2J"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const support::Run r = runHeadless("0 enter\n", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        const auto raw = std::find_if(r.err.begin(), r.err.end(), [](char ch) {
            const unsigned char b = static_cast<unsigned char>(ch);
            return b != '\n' && (b < 0x20 || b >= 0x7F);
        });
        EXPECT_TRUE(raw == r.err.end()) << r.err;
    }
}

TEST(RunnerOptions, BadScriptLinesAreNamed) {
    struct Case {
        const char* script;
        const char* names;
    };
    for (const Case c : {Case{"0 enter\n# fine\nsoon enter\n", "line 3"},
                         Case{"0 enter\n100 300\n", "line 2"},
                         Case{"0 jump\n", "line 1"},
                         Case{"0 enter\n\n\n40\n", "line 4"}}) {
        SCOPED_TRACE(c.script);
        const support::Run r = runHeadless(c.script);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    }
}

// What a hostile or broken script gets: exit 2, nothing on standard output,
// and a message of one short line that no byte of the script can turn into
// terminal control.
TEST(RunnerOptions, HostileScriptsAreRefusedWithAShortPlainMessage) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        // Would wrap the virtual clock round to run backwards.
        {"time near 2^64", "18446744073709551615 enter\n", {"--frames", "none", "--max-ms", "1000"},
         "is not a time"},
        {"time past the latest", "1000000000000001 enter\n", {}, "1000000000000000"},
        {"escape codes", "0 \x1b]0;owned\x07\x1b[2J\x1b[31m\n", {}, "\\x1b]0;owned\\x07"},
        {"a megabyte of token", "0 " + std::string(1 << 20, 'x') + "\n", {}, "..."},
        {"endless input", "", {"--keys", "/dev/zero"}, "16 MiB"},
        {"a byte past the largest", "0 enter\n" + std::string(16u << 20, ' '), {}, "16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::Run r = runHeadless(c.script, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 200);
        EXPECT_LT(r.err.size(), 400u);
        const auto raw = std::find_if(r.err.begin(), r.err.end(), [](char ch) {
            const unsigned char b = static_cast<unsigned char>(ch);
            return b != '\n' && (b < 0x20 || b >= 0x7F);
        });
        EXPECT_TRUE(raw == r.err.end()) << "raw byte " << int(static_cast<unsigned char>(*raw));
    }
}

// Where the runner's standard input and output lead in the cases below.
enum class In { script, directory, closed };
enum class Out { file, full, closed, brokenPipe };

struct Ended {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

// Runs gobbla-headless on the example script with standard input and output
// as given, and SIGPIPE ignored if asked (an ignored signal stays ignored
// across exec, as a shell's "trap '' PIPE" leaves it).
Ended runWith(In in, Out out, bool ignorePipe, const std::vector<std::string>& args) {
    const std::string script = std::string(GOBBLA_SOURCE_DIR) + "/docs/example.keys";
    const std::string errPath = "/tmp/gobbla-err-" + std::to_string(getpid());
    int pipeEnds[2] = {-1, -1};
    if (out == Out::brokenPipe) {
        if (pipe(pipeEnds) != 0) return {};
        close(pipeEnds[0]);  // nobody will ever read
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (ignorePipe) std::signal(SIGPIPE, SIG_IGN);
        // Every file opened first: a descriptor closed on purpose must not
        // be taken again by an open.
        const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int i = in == In::script      ? open(script.c_str(), O_RDONLY)
                      : in == In::directory ? open("/", O_RDONLY | O_DIRECTORY)
                                            : -1;
        const int o = out == Out::file         ? open("/dev/null", O_WRONLY)
                      : out == Out::full       ? open("/dev/full", O_WRONLY)
                      : out == Out::brokenPipe ? pipeEnds[1]
                                               : -1;
        dup2(e, 2);
        if (i >= 0) dup2(i, 0); else close(0);
        if (o >= 0) dup2(o, 1); else close(1);
        const std::string path = support::headlessPath();
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    Ended r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
    }
    std::ifstream errFile(errPath);
    r.err.assign(std::istreambuf_iterator<char>(errFile), {});
    std::remove(errPath.c_str());
    return r;
}

// Every way the runner's input or output can fail it: the first failed
// write stops the run with status 1, a script that cannot be read is an
// error (2), never an empty script; each with one line on standard error.
TEST(RunnerExits, InputAndOutputThatFail) {
    struct Case {
        const char* name;
        In in;
        Out out;
        bool ignorePipe;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"all good", In::script, Out::file, false, none, 0, ""},
        {"disk full", In::script, Out::full, false, none, 1, "cannot write the records"},
        {"disk full, frames none", In::script, Out::full, false, {"--frames", "none"}, 1, "No space"},
        {"output closed", In::script, Out::closed, false, none, 1, "standard output is closed"},
        {"reader gone, SIGPIPE ignored", In::script, Out::brokenPipe, true, none, 1, "Broken pipe"},
        {"reader gone", In::script, Out::brokenPipe, false, none, 128 + SIGPIPE, ""},
        {"usage to a full disk", In::script, Out::full, false, {"--help"}, 1, "cannot write"},
        {"input a directory", In::directory, Out::file, false, none, 2,
         "cannot read the key script on standard input: Is a directory"},
        {"input closed", In::closed, Out::file, false, none, 2, "standard input is closed"},
        {"--keys a directory", In::script, Out::file, false, {"--keys", "/"}, 2,
         "cannot read the key script '/': Is a directory"},
        {"--keys missing", In::script, Out::file, false, {"--keys", "/nonexistent/k"}, 2,
         "cannot read the key script '/nonexistent/k': No such file or directory"},
        {"--keys and input closed", In::closed, Out::file, false,
         {"--keys", std::string(GOBBLA_SOURCE_DIR) + "/docs/example.keys"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended r = runWith(c.in, c.out, c.ignorePipe, c.args);
        EXPECT_EQ(r.status, c.status);
        if (*c.says) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        }
    }
}

// A recording cut while it was written (a crash, a full disk) plays up to
// its last whole line: the part of a line after it is left out, and a
// warning names it.
TEST(RunnerScripts, ALastLineCutShortIsLeftOutWithAWarning) {
    const std::vector<std::string> args = {"--max-ms", "6000"};
    const support::Run whole = runHeadless("0 enter\n", args);
    for (const std::string cut : {"0 enter\n5300 rig", "0 enter\n5300 65 ri", "0 enter\n53"}) {
        SCOPED_TRACE(cut);
        const support::Run r = runHeadless(cut, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, whole.out);
        EXPECT_EQ(r.err, "gobbla-headless: the key script on standard input, line 2 has no line end and is "
                         "not a whole line: left out, as cut short\n");
    }
    // Whole, it is read, and nothing is said.
    const support::Run good = runHeadless("0 enter\n5300 right", args);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
    EXPECT_NE(good.out, whole.out);
}

// A recording's end mark ends the run where the player left: a pause or tone
// that would carry the clock past it, or a key wait with no key before it,
// ends the run with the clock at the mark (reason end-mark), every frame up
// to that moment printed and none after. A game that returns by then ends
// as always (exit), and an earlier --max-ms still comes first.
TEST(RunnerRecords, TheEndMarkEndsTheRunThere) {
    const std::uint64_t duringTick3 = rules::tickAt(3) + 70;
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        std::string reason;
        std::uint64_t endT;
        std::string lastAt;  // the last frame's
        std::uint64_t lastT;
    };
    const Case cases[] = {
        {"left at the title", "2500 end\n", {}, "end-mark", 2500, "getche", 0},
        {"left at the title at once", "0 end\n", {}, "end-mark", 0, "getche", 0},
        {"left during a tick's pause", "0 enter\n" + std::to_string(duringTick3) + " end\n", {}, "end-mark",
         duringTick3, rules::kTickAt, rules::tickAt(3)},
        {"left as a tick's pause ends", "0 enter\n" + std::to_string(rules::tickAt(4)) + " end\n", {},
         "end-mark", rules::tickAt(4), rules::kTickAt, rules::tickAt(4)},
        {"left during a tone", "0 enter\n60 end\n", {}, "end-mark", 60, "getche", 0},
        {"the game over first", "0 enter\n10000 enter\n10000 end\n", {"--set", "livescount=0"}, "exit", 10000,
         "end", 10000},
        {"left while the game over waits", "0 enter\n10000 end\n", {"--set", "livescount=0"}, "end-mark", 10000,
         "getch", rules::tickAt(2)},
        {"max-ms before the mark", "0 enter\n" + std::to_string(duringTick3) + " end\n",
         {"--max-ms", std::to_string(rules::tickAt(2))}, "max-ms", rules::tickAt(3), rules::kTickAt,
         rules::tickAt(2)},
        {"max-ms at the mark", "0 enter\n" + std::to_string(duringTick3) + " end\n",
         {"--max-ms", std::to_string(duringTick3)}, "end-mark", duringTick3, rules::kTickAt, rules::tickAt(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::Run r = runHeadless(c.script, c.args);
        ASSERT_TRUE(r.parsed) << r.err;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.endReason, c.reason);
        EXPECT_EQ(r.endT, c.endT);
        ASSERT_FALSE(r.frames.empty());
        EXPECT_EQ(r.last().at, c.lastAt);
        EXPECT_EQ(r.last().t, c.lastT);
        for (const support::Beep& b : r.beeps) EXPECT_LT(b.t, c.endT);
        EXPECT_TRUE(r.out.ends_with("\nend t=" + std::to_string(c.endT) + " reason=" + c.reason +
                                    (c.reason == "exit" ? " code=0\n" : "\n")))
            << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 100));
    }
    // Up to the mark, the run is the run without it.
    const support::Run marked = runHeadless("0 enter\n" + std::to_string(duringTick3) + " end\n");
    const support::Run cut = runHeadless("0 enter\n", {"--max-ms", std::to_string(rules::tickAt(3))});
    const auto beforeEnd = [](const std::string& out) { return out.substr(0, out.rfind("end t=")); };
    EXPECT_EQ(beforeEnd(marked.out), beforeEnd(cut.out));
}

// The files in a folder, but for the ones named.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The cast takes the place of FILE only once the run has succeeded; an
// output that is an input (or the records) is refused before the run; why
// a cast cannot be written is said.
TEST(RunnerCast, APlayersFilesAreNeverDamaged) {
    const support::ScratchDir d("cast");
    const std::string keys = "0 enter\n5300 right\n";
    d.write("own.keys", keys);
    d.write("old.cast", "an older cast\n");
    const auto runner = [&](const std::string& shell) {
        return support::runProgram({"sh", "-c", "cd '" + d.path() + "' && '" + support::headlessPath() + "' " + shell});
    };
    struct Refused {
        const char* name;
        std::string shell;
        const char* says;
    };
    ASSERT_EQ(::mkfifo(d.file("pipe.cast").c_str(), 0600), 0);
    const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_TRUE(pty >= 0 && ::grantpt(pty) == 0 && ::unlockpt(pty) == 0);
    const std::string terminal = ::ptsname(pty);
    const Refused refusals[] = {
        {"the key script", "--keys own.keys --max-ms 6000 --cast own.keys", "it is the key script's file"},
        {"through a link", "--keys own.keys --max-ms 6000 --cast link.keys", "it is the key script's file"},
        {"the key script on standard input", "--max-ms 6000 --cast own.keys < own.keys",
         "it is the key script's file"},
        {"the records", "--keys own.keys --max-ms 6000 --cast records > records",
         "it is the file standard output goes to"},
        // The message lands in that very file; shown from there.
        {"the messages", "--keys own.keys --max-ms 6000 --cast messages 2> messages; s=$?; cat messages >&2; exit $s",
         "it is the file standard error goes to"},
        {"no folder", "--keys own.keys --max-ms 6000 --cast none/x.cast", "No such file or directory"},
        // A FIFO, read or not, and the pipe the records go to: nothing to
        // move a cast into (bounded: the runner must not wait for a reader).
        {"a FIFO nobody reads", "--keys own.keys --max-ms 6000 --cast pipe.cast & p=$!; "
         "(sleep 20; kill $p) >/dev/null 2>&1 & wait $p", "it is a pipe, and a cast needs a regular file"},
        {"the records' pipe", "--keys own.keys --max-ms 6000 --cast /dev/stdout | cat > records; exit 2",
         "it is a pipe, and a cast needs a regular file"},
        {"a terminal", "--keys own.keys --max-ms 6000 --cast " + terminal + "", "it is a terminal"},
    };
    ASSERT_EQ(::symlink("own.keys", d.file("link.keys").c_str()), 0);
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.name);
        const support::ProgramRun run = runner(r.shell);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(std::string("cannot write the cast '")), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_TRUE(d.read("own.keys") == keys) << "the key script was overwritten";
    }
    // Nothing reached the terminal nor went with the records.
    char b;
    ::fcntl(pty, F_SETFL, O_NONBLOCK);
    EXPECT_LT(::read(pty, &b, 1), 1);
    ::close(pty);
    EXPECT_EQ(d.read("records").value_or("x").find("\"version\""), std::string::npos);
    std::remove(d.file("records").c_str());
    std::remove(d.file("messages").c_str());
    std::remove(d.file("pipe.cast").c_str());

    // A run that fails leaves the older cast, and nothing beside it.
    const std::vector<std::string> before = filesIn(d.path());
    const support::ProgramRun full = runner("--keys own.keys --max-ms 6000 --cast old.cast > /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(d.read("old.cast"), "an older cast\n");
    EXPECT_EQ(filesIn(d.path()), before);

    // A run that succeeds replaces it, through a link as well, which stays.
    ASSERT_EQ(::symlink("old.cast", d.file("link.cast").c_str()), 0);
    const support::ProgramRun good = runner("--keys own.keys --max-ms 6000 --frames none --cast link.cast");
    EXPECT_EQ(good.status, 0) << good.err;
    const std::string cast = d.read("old.cast").value_or("");
    EXPECT_EQ(cast.rfind("{\"version\": 2", 0), 0u) << cast.substr(0, 100);
    struct stat link{};
    ASSERT_EQ(::lstat(d.file("link.cast").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    std::vector<std::string> after = before;
    after.push_back("link.cast");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(filesIn(d.path()), after);

    // A file that is no regular one is written straight away.
    EXPECT_EQ(runner("--keys own.keys --max-ms 6000 --frames none --cast /dev/null").status, 0);
    // And one that cannot be written says why.
    const support::ProgramRun noRoom = runner("--keys own.keys --max-ms 6000 --frames none --cast /dev/full");
    EXPECT_EQ(noRoom.status, 2);
    EXPECT_EQ(noRoom.err, "gobbla-headless: cannot write the cast '/dev/full': No space left on device\n");
}

// Every signal whose default action ends the runner, while a cast is being
// written (the records' reader has stopped reading, so the run stands in
// its middle): the run ends by the signal, and nothing is left beside the
// cast, nor an older one touched.
TEST(RunnerCast, ASignalThatEndsTheRunLeavesNothingBesideTheCast) {
    const support::ScratchDir d("cast-signals");
    std::string keys;
    for (int t = 0; t < 120000; t += 300) keys += std::to_string(t) + (t % 600 ? " left\n" : " up\n");
    d.write("long.keys", "0 enter\n" + keys);
    d.write("old.cast", "an older cast\n");
    std::vector<int> signals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGRTMIN + 1};
    for (const int sig : signals) {
        SCOPED_TRACE(sig);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (::chdir(d.path().c_str()) != 0) ::_exit(126);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string path = support::headlessPath();
            ::execl(path.c_str(), path.c_str(), "--keys", "long.keys", "--cast", "old.cast", (char*)nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The cast's file beside appears once the run has begun; the pipe
        // then fills, and the run waits on it.
        const auto beside = [&] {
            for (const std::string& name : filesIn(d.path()))
                if (name.rfind(".old.cast.", 0) == 0) return true;
            return false;
        };
        bool begun = false;
        for (int i = 0; i < 1000 && !(begun = beside()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(begun) << "the run never began its cast";
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(out[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(filesIn(d.path()), (std::vector<std::string>{"long.keys", "old.cast"}));
        EXPECT_EQ(d.read("old.cast"), "an older cast\n");
    }
}

// A key script from a FIFO: read as it comes when its writer comes late,
// refused in words when the writer stays idle, never waited for for good.
TEST(RunnerScripts, AFifoIsReadAsItComesAndAnIdleWriterIsRefused) {
    const support::ScratchDir d("keys-fifo");
    ASSERT_EQ(::mkfifo(d.file("keys").c_str(), 0600), 0);
    const std::string runner = "'" + support::headlessPath() + "' --frames none --keys keys";
    const auto sh = [&](const std::string& line) {
        return support::runProgram({"sh", "-c", "cd '" + d.path() + "' || exit 9\n" + line});
    };
    // The writer after the runner has opened the FIFO.
    const support::ProgramRun late = sh(runner + " & p=$!; sleep 0.2; printf '0 enter\\n3000 end\\n' > keys; wait $p");
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_TRUE(late.out.ends_with("end t=3000 reason=end-mark\n")) << late.out;

    // A writer that holds it open and writes nothing: refused after a
    // bounded wait (the sleeps are the bound of this test, not the runner's).
    const support::ProgramRun idle = sh("sleep 30 > keys & w=$!; " + runner + "; s=$?; kill $w; exit $s");
    EXPECT_EQ(idle.status, 2);
    EXPECT_EQ(idle.err, "gobbla-headless: cannot read the key script 'keys': nothing came for 5 seconds\n");
    EXPECT_EQ(idle.out, "");
}

TEST(RunnerOptions, GoodOptionsInBothForms) {
    const support::Run spaced = runHeadless("0 enter\n", {"--frames", "none", "--max-ms", "6000",
                                                 "--set", "highscore=5"});
    const support::Run joined = runHeadless("0 enter\n", {"--frames=none", "--max-ms=6000",
                                                 "--set=highscore=5"});
    EXPECT_EQ(spaced.status, 0);
    EXPECT_TRUE(spaced.parsed);
    EXPECT_EQ(spaced.err, "");
    EXPECT_EQ(spaced.out, joined.out);
}

TEST(RunnerOptions, VersionAndHelpPrintAndExit) {
    const support::Run version = runHeadless("", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(version.out.rfind("gobbla-headless ", 0) == 0 && version.out.back() == '\n' &&
                std::count(version.out.begin(), version.out.end(), '\n') == 1)
        << version.out;
    const support::Run help = runHeadless("", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
}

TEST(RunnerOptions, KeysFromAFileOrStandardInputAlike) {
    const support::ScratchDir dir("keys");
    dir.write("keys", "0 enter\n5300 77\n");
    const support::Run fromFile = runHeadless("", {"--keys", dir.file("keys"), "--max-ms", "6000"});
    const support::Run fromStdin = runHeadless("0 enter\n5300 77\n", {"--max-ms", "6000"});
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_FALSE(fromFile.frames.empty());
    EXPECT_EQ(fromFile.out, fromStdin.out);
}

TEST(RunnerRecords, NoKeysBlocksOnTheTitleScreen) {
    const support::Run r = runHeadless("");
    ASSERT_TRUE(r.parsed) << r.out;
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.titles.size(), 1u);
    EXPECT_EQ(r.titles[0], rules::kTitle);
    EXPECT_TRUE(r.out.rfind(std::string("title ") + rules::kTitle + "\n", 0) == 0);  // first record
    ASSERT_EQ(r.frames.size(), 1u);
    const support::Frame& f = r.frames[0];
    EXPECT_EQ(f.at, "getche");
    EXPECT_EQ(f.t, 0u);
    EXPECT_EQ(f.width, rules::kTitleWidth);
    EXPECT_EQ(f.height, rules::kTitleHeight);
    EXPECT_EQ(f.cursorX, 0);  // the title screen leaves the cursor on the last row
    EXPECT_EQ(f.cursorY, 24);
    EXPECT_EQ(f.row(22), "            - Press Enter to start -              ");
    EXPECT_EQ(r.endReason, "blocked");
    EXPECT_EQ(r.endT, 0u);
    EXPECT_FALSE(r.endCode.has_value());
    EXPECT_TRUE(r.out.ends_with("\nend t=0 reason=blocked\n")) << r.out;
}

TEST(RunnerRecords, JingleBeepsThenTicksPausing150) {
    const support::Run r = runHeadless("0 enter\n", {"--max-ms", std::to_string(rules::tickAt(4))});
    ASSERT_TRUE(r.parsed);
    ASSERT_EQ(r.beeps.size(), rules::kJingleTones);
    EXPECT_EQ(r.beeps.front().t, 0u);
    for (const auto& b : r.beeps) EXPECT_EQ(b.ms, rules::kJingleToneMs);
    // Frames: the title screen's key wait, then one pause per tick.
    ASSERT_EQ(r.frames.size(), 1u + 6 + 4);  // 6 jingle pauses, 4 ticks
    EXPECT_EQ(r.frames[0].at, "getche");
    const auto ticks = r.framesAt(rules::kTickAt);
    ASSERT_EQ(ticks.size(), 4u);
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i]->t, rules::tickAt(i + 1));
    EXPECT_EQ(r.endReason, "max-ms");
    EXPECT_EQ(r.endT, rules::tickAt(5));
}

TEST(RunnerRecords, ExitGivesTheEndFrameAndCode) {
    // No lives to start with: one tick, then the game-over screen waits for
    // a key.
    const support::Run r = runHeadless("0 enter\n10000 enter\n", {"--set", "livescount=0"});
    ASSERT_TRUE(r.parsed) << r.out;
    EXPECT_EQ(r.endReason, "exit");
    ASSERT_TRUE(r.endCode.has_value());
    EXPECT_EQ(*r.endCode, 0);
    EXPECT_EQ(r.endT, 10000u);
    const support::Frame& wait = *r.framesAt("getch").back();
    EXPECT_EQ(wait.t, rules::tickAt(2));
    EXPECT_EQ(r.last().at, "end");
    EXPECT_EQ(r.last().t, 10000u);
}

TEST(RunnerRecords, FramesEndGivesOnlyTheLastFrameAndNoneGivesNone) {
    for (const std::string script : {"0 enter\n10000 enter\n", "0 enter\n"}) {
        SCOPED_TRACE(script);
        const std::vector<std::string> base = {"--set", "livescount=0", "--max-ms", "20000"};
        auto with = [&](const std::string& frames) {
            auto args = base;
            args.push_back("--frames");
            args.push_back(frames);
            return runHeadless(script, args);
        };
        const support::Run all = with("all");
        const support::Run end = with("end");
        const support::Run none = with("none");
        ASSERT_FALSE(all.frames.empty());
        ASSERT_EQ(end.frames.size(), 1u);
        EXPECT_EQ(end.frames[0].at, all.last().at);
        EXPECT_EQ(end.frames[0].t, all.last().t);
        EXPECT_EQ(end.frames[0].text, all.last().text);
        EXPECT_EQ(end.frames[0].attrs, all.last().attrs);
        EXPECT_TRUE(none.frames.empty());
        EXPECT_EQ(none.beeps.size(), all.beeps.size());
        EXPECT_EQ(none.endReason, all.endReason);
        EXPECT_EQ(end.endT, all.endT);
    }
}

TEST(RunnerRecords, AKeyWaitWithNothingWaitingMovesTheClockToTheKey) {
    // The title screen waits from 0; the key comes at 2500.
    const support::Run r = runHeadless("2500 enter\n", {"--max-ms", "2600"});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.frames[0].at, "getche");
    EXPECT_EQ(r.frames[0].t, 0u);
    ASSERT_FALSE(r.beeps.empty());
    EXPECT_EQ(r.beeps[0].t, 2500u);
}

TEST(RunnerRecords, CellsShowAsUnicodeAndAttributesAsHex) {
    const support::Run r = runHeadless("0 enter\n", {"--max-ms", std::to_string(rules::tickAt(2))});
    ASSERT_TRUE(r.parsed);
    const support::Frame& f = *r.framesAt(rules::kTickAt).front();
    EXPECT_EQ(f.width, 30);
    EXPECT_EQ(f.height, 31);
    EXPECT_EQ(f.ch(1, 1), U'\u2588');  // wall
    EXPECT_EQ(f.attr(1, 1), 0x08);
    EXPECT_EQ(f.ch(2, 2), U'.');
    EXPECT_EQ(f.ch(2, 4), U'O');
    EXPECT_EQ(f.cells(1, 28, 6), "Score:");
    EXPECT_EQ(f.cells(24, 28, 3), "\u263A\u263A\u263A");  // three lives, yellow
    EXPECT_EQ(f.attr(24, 28), 0x0E);
    EXPECT_EQ(f.ch(29, 30), U' ');
}

}  // namespace

namespace {

struct TtyRun {
    int status = -1;
    std::string out, err;
};

// gobbla-headless with a terminal on its standard input, as when a person
// starts it alone in a shell: the script's lines are typed into the
// terminal once the runner has said anything on standard error (or after
// ten seconds), then Ctrl-D ends them.
TtyRun runOnATerminal(const std::string& typed, const std::vector<std::string>& args) {
    TtyRun r;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    const support::ScratchDir dir("tty");
    const std::string outPath = dir.file("out"), errPath = dir.file("err");
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(slave, 0);
        dup2(o, 1);
        dup2(e, 2);
        close(master);
        const std::string path = support::headlessPath();
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(slave);
    int status = 0;
    pid_t done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !(dir.read("err") && !dir.read("err")->empty()) &&
           (done = waitpid(pid, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string keys = typed + "\x04";
    if (done == 0 && write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        ADD_FAILURE() << "typing";
    // Bounded: a runner that never ends fails the test, and is ended.
    const auto most = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done == 0 && (done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < most)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done != pid) {
        ADD_FAILURE() << "the runner did not end within a minute of Ctrl-D";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    }
    close(master);
    r.out = dir.read("out").value_or("");
    r.err = dir.read("err").value_or("");
    return r;
}

}  // namespace

// Started alone in a terminal, the runner says where it reads its script
// and where its help is, then reads the script typed there as from any
// standard input: the same records, the same status. With --keys, or with
// standard input from a file or a pipe, it says nothing.
TEST(RunnerScripts, OnATerminalItSaysWhereItReadsTheScriptThenReadsIt) {
    const std::vector<std::string> args = {"--max-ms", "6000"};
    const TtyRun typed = runOnATerminal("0 enter\n5300 77\n", args);
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(typed.err,
              "gobbla-headless: reading the key script from standard input (this terminal); end it with Ctrl-D, "
              "or see gobbla-headless --help\n");
    const support::Run piped = runHeadless("0 enter\n5300 77\n", args);
    EXPECT_EQ(piped.err, "");
    EXPECT_FALSE(piped.out.empty());
    EXPECT_EQ(typed.out, piped.out);

    const support::ScratchDir dir("keys");
    dir.write("keys", "0 enter\n5300 77\n");
    const TtyRun fromFile = runOnATerminal("", {"--keys", dir.file("keys"), "--max-ms", "6000"});
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.err, "");
    EXPECT_EQ(fromFile.out, piped.out);
}
