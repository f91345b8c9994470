// The key-script writer: lines in the runner's grammar that its reader gives
// back byte for byte, names only where the bytes are exactly a named key,
// and a file that holds every line written, whole, whatever stops it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "host/script/key_script_writer.h"
#include "host/script/key_script.h"
#include "tests/support/process.h"

namespace {

using host::script::KeyEvent;
using host::script::keyScriptHeader;
using host::script::keyScriptLine;
using host::script::KeyScriptWriter;

std::vector<KeyEvent> parsed(const std::string& text) {
    std::istringstream in(text);
    std::vector<KeyEvent> events;
    std::string error;
    EXPECT_TRUE(host::script::parseKeyScript(in, events, error)) << error << "\n" << text;
    return events;
}

TEST(KeyScriptLine, NamesWhereTheBytesMatch) {
    struct Case {
        std::uint64_t time;
        std::vector<unsigned char> bytes;
        const char* line;
    };
    const Case cases[] = {
        {0, {13}, "0 enter\n"},
        {5, {27}, "5 esc\n"},
        {7, {32}, "7 space\n"},
        {150, {224, 72}, "150 up\n"},
        {300, {224, 80}, "300 down\n"},
        {450, {224, 75}, "450 left\n"},
        {600, {224, 77}, "600 right\n"},
        // Extended keys without a name, a lone prefix, a second byte alone.
        {10, {224, 71}, "10 224 71\n"},
        {11, {0, 59}, "11 0 59\n"},
        {12, {224}, "12 224\n"},
        {13, {75}, "13 75\n"},
        // The arrow codes are letters too: 'H' alone is no arrow.
        {14, {72, 77}, "14 72 77\n"},
        {15, {65, 13, 224, 77, 0, 255}, "15 65 enter right 0 255\n"},
        {18446744073709551615ull, {1}, "18446744073709551615 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(keyScriptLine(c.time, c.bytes), c.line);
    }
}

TEST(KeyScriptLine, ReadsBackAsTheSameBytes) {
    // Every byte value, alone and after each prefix, at a few times.
    std::string script = keyScriptHeader("gobbla", "9.9.9");
    std::vector<KeyEvent> want;
    std::uint64_t t = 0;
    for (int b = 0; b < 256; ++b) {
        for (const std::vector<unsigned char>& bytes :
             {std::vector<unsigned char>{static_cast<unsigned char>(b)},
              std::vector<unsigned char>{224, static_cast<unsigned char>(b)},
              std::vector<unsigned char>{0, static_cast<unsigned char>(b)}}) {
            script += keyScriptLine(t, bytes);
            for (unsigned char x : bytes) want.push_back(KeyEvent{t, x});
            t += 17;
        }
    }
    EXPECT_EQ(parsed(script), want);
}

TEST(KeyScriptHeader, IsOneCommentLineNamingProgramAndVersion) {
    const std::string h = keyScriptHeader("gobbla", "1.2.3");
    EXPECT_EQ(h.rfind("# gobbla 1.2.3 ", 0), 0u) << h;
    EXPECT_EQ(h.find('\n'), h.size() - 1);
    EXPECT_TRUE(parsed(h).empty());
}

// A file of the test's own, in a scratch folder.
class WriterFile : public ::testing::Test {
protected:
    std::string contents(const std::string& name = "k.keys") const { return dir_.read(name).value_or("<none>"); }
    std::string path(const std::string& name = "k.keys") const { return dir_.file(name); }
    support::ScratchDir dir_{"writer"};
};

const unsigned char kEnter[] = {13};
const unsigned char kLeft[] = {224, 75};

TEST_F(WriterFile, EveryLineIsInTheFileAsSoonAsItIsWritten) {
    dir_.write("k.keys", "999 stale contents that must go\n");
    KeyScriptWriter w;
    ASSERT_EQ(w.open(path()), "");
    ASSERT_TRUE(w.begin("# head\n"));
    EXPECT_EQ(contents(), "# head\n");
    ASSERT_TRUE(w.write(1500, kEnter));
    // Not buffered in the process: a signal now would leave this line.
    EXPECT_EQ(contents(), "# head\n1500 enter\n");
    ASSERT_TRUE(w.write(8100, kLeft));
    EXPECT_EQ(contents(), "# head\n1500 enter\n8100 left\n");
    ASSERT_TRUE(w.end(9000));
    EXPECT_EQ(contents(), "# head\n1500 enter\n8100 left\n9000 end\n");
    EXPECT_FALSE(w.write(9500, kEnter));  // ended: nothing more
    EXPECT_FALSE(w.end(9500));
    EXPECT_EQ(contents(), "# head\n1500 enter\n8100 left\n9000 end\n");
    EXPECT_FALSE(w.failed());
}

// The copy in memory holds the file's lines exactly, with or without a
// file, goes on when the file stops, and is dropped whole past its bound.
TEST_F(WriterFile, MemoryKeepsTheSameLinesWithinItsBound) {
    const std::string whole = "# head\n1500 enter\n8100 left\n9000 end\n";
    const auto play = [](KeyScriptWriter& w) {
        w.begin("# head\n");
        w.write(1500, kEnter);
        w.write(8100, kLeft);
        return w.end(9000);
    };
    {
        KeyScriptWriter w;
        ASSERT_EQ(w.open(path()), "");
        w.keepInMemory(1 << 20);
        EXPECT_TRUE(play(w));
        ASSERT_NE(w.kept(), nullptr);
        EXPECT_EQ(*w.kept(), contents());
        EXPECT_EQ(*w.kept(), whole);
    }
    struct Case {
        const char* name;
        std::size_t most;
        bool kept;
    };
    const Case cases[] = {
        {"no file", 1 << 20, true},
        {"exactly its bound", whole.size(), true},
        {"one byte short of it", whole.size() - 1, false},
        {"no room at all", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyScriptWriter w;
        w.keepInMemory(c.most);
        EXPECT_TRUE(play(w)) << "a writer without a file has no line to fail";
        EXPECT_EQ(w.kept() != nullptr, c.kept);
        EXPECT_EQ(w.outgrew(), !c.kept);
        if (c.kept) {
            EXPECT_EQ(*w.kept(), whole);
        }
    }
    // Not ended yet: nothing to keep, not even a script without its end.
    KeyScriptWriter open;
    open.keepInMemory(1 << 20);
    open.begin("# head\n");
    open.write(1500, kEnter);
    EXPECT_EQ(open.kept(), nullptr);
    EXPECT_FALSE(open.outgrew());
    // Nothing kept where nothing was asked.
    KeyScriptWriter none;
    EXPECT_FALSE(none.begin("# head\n"));
    EXPECT_EQ(none.kept(), nullptr);
    if (::access("/dev/full", W_OK) == 0) {
        KeyScriptWriter full;
        ASSERT_EQ(full.open("/dev/full"), "");
        full.keepInMemory(1 << 20);
        EXPECT_FALSE(play(full));
        EXPECT_TRUE(full.failed());
        ASSERT_NE(full.kept(), nullptr) << "the file's failure stops the copy too";
        EXPECT_EQ(*full.kept(), whole);
    }
}

// Opened before the terminal is known to be usable: a game that never
// starts leaves the file as it was, and makes none.
TEST_F(WriterFile, NothingChangesUntilTheRecordingBegins) {
    dir_.write("old.keys", "0 enter\n");
    {
        KeyScriptWriter w;
        ASSERT_EQ(w.open(path("old.keys")), "");
        ASSERT_EQ(w.open(path("new.keys")), "");
    }
    EXPECT_EQ(contents("old.keys"), "0 enter\n");
    EXPECT_EQ(dir_.read("new.keys"), std::nullopt);
    {
        KeyScriptWriter w;
        ASSERT_EQ(w.open(path("new.keys")), "");
        ASSERT_TRUE(w.begin("# h\n"));
    }
    EXPECT_EQ(contents("new.keys"), "# h\n");
}

TEST_F(WriterFile, AFileThatCannotBeMadeIsExplained) {
    KeyScriptWriter w;
    EXPECT_EQ(w.open("/nonexistent-folder/x.keys"), "No such file or directory");
    EXPECT_EQ(w.open(dir_.path()), "Is a directory");
    EXPECT_FALSE(w.begin("# h\n"));
    EXPECT_FALSE(w.write(0, kEnter));
}

TEST_F(WriterFile, AFileThatTakesNoBytesStopsTheRecordingAtItsStart) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // /dev/full takes the open and refuses every write with ENOSPC.
    KeyScriptWriter w;
    ASSERT_EQ(w.open("/dev/full"), "");
    EXPECT_FALSE(w.begin("# h\n"));
    EXPECT_FALSE(w.write(100, kEnter));
    EXPECT_EQ(w.stoppedAt(), 0u);
    EXPECT_EQ(w.failure(), "No space left on device");
}

// Runs body in a child process, with SIGPIPE and SIGXFSZ as a program has
// them unless it says otherwise (ending it), and returns how the child
// ended: its exit status (body's result), or 128 plus the signal that
// ended it.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

volatile sig_atomic_t gCaught = 0;

// A recording that can be written no further keeps every whole line, and
// the program lives on: no signal ends it, nor reaches a handler of its own
// (the terminal host ends the game on both), and the line that failed says
// when and why.
TEST_F(WriterFile, AFileAtItsSizeLimitKeepsEveryWholeLine) {
    const std::string file = path();
    const int ended = inChild([&] {
        // The limit falls in the middle of a line.
        const rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        KeyScriptWriter w;
        if (w.open(file) != "" || !w.begin("# h\n")) return 11;
        std::uint64_t t = 1000;
        while (w.write(t, kLeft)) t += 150;
        if (w.stoppedAt() != t) return 12;
        if (w.failure() != "File too large") return 13;
        if (w.end(t + 5)) return 14;  // the mark cannot be written either
        return 0;
    });
    EXPECT_EQ(ended, 0);
    const std::string kept = contents();
    EXPECT_LE(kept.size(), 100u);
    EXPECT_GT(kept.size(), 80u);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), '\n') << kept;
    // Every line whole: the script reads back, one left a line.
    const std::vector<KeyEvent> events = parsed(kept);
    EXPECT_EQ(events.size(), 2 * (std::count(kept.begin(), kept.end(), '\n') - 1));

    // The same with a handler of the program's own, which must not run.
    const int handled = inChild([&] {
        std::signal(SIGXFSZ, [](int) { gCaught = 1; });
        const rlimit limit{60, 60};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        KeyScriptWriter w;
        if (w.open(file) != "" || !w.begin("# h\n")) return 11;
        std::uint64_t t = 1000;
        while (w.write(t, kEnter)) t += 150;
        return gCaught ? 15 : 0;
    });
    EXPECT_EQ(handled, 0);
}

TEST_F(WriterFile, APipeWhoseReaderHasGoneStopsTheRecording) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "with a handler of the program's own" : "SIGPIPE as it comes");
        const int ended = inChild([&] {
            if (handled) std::signal(SIGPIPE, [](int) { gCaught = 1; });
            // A reader first, so that the writer's open does not wait for one.
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (reader < 0) return 10;
            KeyScriptWriter w;
            if (w.open(fifo) != "" || !w.begin("# h\n") || !w.write(100, kEnter)) return 11;
            char buffer[64];
            if (::read(reader, buffer, sizeof buffer) != static_cast<ssize_t>(std::strlen("# h\n100 enter\n")))
                return 12;
            ::close(reader);
            if (w.write(250, kLeft)) return 13;
            if (w.stoppedAt() != 250u || w.failure() != "Broken pipe") return 14;
            return gCaught ? 15 : 0;
        });
        EXPECT_EQ(ended, 0);
    }
}

// A recording into what the program's messages go to, or onto the
// terminal the game draws on, would mix the two: refused, whatever the
// name (the file itself, a link, /proc/self/fd), before anything is
// written. A device that keeps nothing (/dev/null) is no such place.
TEST_F(WriterFile, WhatAStandardStreamUsesOrATerminalIsRefused) {
    const std::string file = path("err");
    dir_.write("err", "");
    const std::string link = file + ".link";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const int ended = inChild([&] {
        // A child of its own for each: no case may hang the test.
        ::alarm(20);
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || ::dup2(fd, 2) != 2) return 10;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0 || ::dup2(pipeFds[1], 1) != 1) return 11;
        const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (pty < 0 || ::grantpt(pty) != 0 || ::unlockpt(pty) != 0) return 12;
        const std::string terminal = ::ptsname(pty);
        struct Case {
            std::string target;
            std::string why;
        };
        const Case cases[] = {
            {file, "it is the file standard error uses"},
            {link, "it is the file standard error uses"},
            {"/proc/self/fd/1", "it is the file standard output uses"},
            {terminal, "it is a terminal"},
            {file + ".other", ""},
            {"/dev/null", ""},
        };
        int failed = 0;
        for (const Case& c : cases) {
            KeyScriptWriter w;
            ++failed;
            if (w.open(c.target) != c.why) return 20 + failed;
        }
        // Nothing reached the terminal or the pipe.
        char b;
        ::fcntl(pty, F_SETFL, O_NONBLOCK);
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        if (::read(pty, &b, 1) > 0 || ::read(pipeFds[0], &b, 1) > 0) return 13;
        return 0;
    });
    EXPECT_EQ(ended, 0) << "2N: case N was not answered as it should be; 142: a case hung";
    EXPECT_EQ(dir_.read("err"), "");
}

// A FIFO nobody reads is refused at once; one whose reader stops reading
// stops the recording after a bounded wait, never the program, and a
// signal cuts that wait short.
TEST_F(WriterFile, APipeNobodyReadsNeverHoldsTheProgram) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(inChild([&] {
                  ::alarm(20);
                  KeyScriptWriter w;
                  return w.open(fifo) == "it is a pipe nobody reads" ? 0 : 10;
              }),
              0) << "142: the open waited for a reader";
    for (const bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "a signal while it waits" : "no signal");
        const int ended = inChild([&] {
            ::alarm(60);
            // A reader that never reads: the pipe fills.
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (reader < 0) return 10;
            KeyScriptWriter w;
            if (w.open(fifo) != "" || !w.begin("# h\n")) return 11;
            if (signalled) {
                // Every 20 ms, as a terminal's Ctrl-C would come, to a
                // handler that restarts what it interrupts, as the
                // terminal host's do.
                std::signal(SIGUSR1, [](int) { gCaught = 1; });
                sigevent ev{};
                ev.sigev_notify = SIGEV_SIGNAL;
                ev.sigev_signo = SIGUSR1;
                timer_t timer;
                const itimerspec every{{0, 20000000}, {0, 20000000}};
                if (::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0 || ::timer_settime(timer, 0, &every, nullptr) != 0)
                    return 12;
            }
            std::uint64_t t = 1000;
            auto last = std::chrono::steady_clock::duration{};
            for (;;) {
                const auto started = std::chrono::steady_clock::now();
                const bool written = w.write(t, kEnter);
                last = std::chrono::steady_clock::now() - started;
                if (!written) break;
                t += 150;
            }
            if (w.failure() != "its reader does not read" || w.stoppedAt() != t) return 13;
            // The line that failed waited its half second, or less for a
            // signal (the rest of a full pipe's lines went at once).
            if (signalled != (last < std::chrono::milliseconds(500))) return 14;
            return 0;
        });
        EXPECT_EQ(ended, 0) << "14: the wait was not half a second, or outlived a signal; 142: the write hung";
    }
}

}  // namespace
