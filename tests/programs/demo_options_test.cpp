// gobbla's --record and --replay: taken out of the arguments, the rest left
// for the other options; a replay's script refused with the runner's words.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "programs/gobbla/demo.h"
#include "tests/support/process.h"

namespace {

using programs::gobbla::DemoOptions;
using programs::gobbla::takeDemoOptions;

TEST(DemoOptions, TakesItsOwnAndLeavesTheRest) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> record, replay;
        std::vector<std::string> rest;
        std::string error;
    };
    // Both spellings are taken, the name as the next word or after "=", and an empty name after
    // "=" is an error like a missing one. "--recorder" shows that a longer word with the same
    // beginning is left alone.
    const Case cases[] = {
        {{}, {}, {}, {}, ""},
        {{"--record", "a.keys"}, "a.keys", {}, {}, ""},
        {{"--replay", "b.keys"}, {}, "b.keys", {}, ""},
        {{"--record=c.keys"}, "c.keys", {}, {}, ""},
        {{"--no-state", "--replay=d.keys", "--help"}, {}, "d.keys", {"--no-state", "--help"}, ""},
        {{"--record", "--help"}, "--help", {}, {}, ""},  // the next word is the file
        {{"--record"}, {}, {}, {"--record"}, "--record needs a file name"},
        {{"--replay="}, {}, {}, {"--replay="}, "--replay needs a file name"},
        {{"--record", "a", "--replay", "b"}, "a", "b", {"--record", "a", "--replay", "b"},
         "--record and --replay cannot be used together"},
        {{"--recorder", "x"}, {}, {}, {"--recorder", "x"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // takeDemoOptions removes what it takes from the vector it is given, so it gets a copy of
        // the constant row.
        std::vector<std::string> args = c.args;
        DemoOptions o;
        EXPECT_EQ(takeDemoOptions(args, o), c.error);
        // For a row with an error, the message is all that is compared.
        if (!c.error.empty()) continue;
        EXPECT_EQ(o.record, c.record);
        EXPECT_EQ(o.replay, c.replay);
        EXPECT_EQ(args, c.rest);
    }
}

TEST(DemoReplay, ABadScriptIsRefusedAsTheRunnerRefusesIt) {
    // An array and not a pointer to the literal, since mkstemp writes the real name over the X's.
    char name[] = "/tmp/gobbla-replay-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream f(name);
        f << "0 enter\n100 upp\n";
    }
    DemoOptions o;
    o.replay = name;
    programs::gobbla::Demo demo;
    const std::string why = demo.readReplay(o);
    // Finding the text at position 0 is a test for a prefix: the message may go on after it.
    EXPECT_EQ(why.rfind("the key script '" + std::string(name) + "', line 2: 'upp' is not a key", 0), 0u) << why;

    {
        std::ofstream f(name);
        f << "# fine\n0 enter\n";
    }
    programs::gobbla::Demo good;
    EXPECT_EQ(good.readReplay(o), "");
    std::remove(name);

    // Why a file cannot be read, in the system's words.
    programs::gobbla::Demo missing;
    EXPECT_EQ(missing.readReplay(o), std::string("cannot read the key script '") + name + "': No such file or directory");
    DemoOptions folder;
    // On Linux a folder can be opened for reading and fails when it is read, so this reaches
    // another error than the missing file.
    folder.replay = "/";
    programs::gobbla::Demo fromAFolder;
    EXPECT_EQ(fromAFolder.readReplay(folder), "cannot read the key script '/': Is a directory");
}

// A host behind the demo's with Enter always waiting, and no time passing.
class Quiet final : public device::Host {
public:
    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override { return true; }
    int readKey(bool) override { return 13; }
    // Returns at once, so the 150 ms in the recording below must come from the pause that was
    // asked for, not from a clock.
    void pause(unsigned long) override {}
    void tone(unsigned long, unsigned long) override {}
};

// The recording begins only when the game does (front), and ends with its
// mark where the game was left (finish).
TEST(DemoRecord, TheFileChangesOnlyOnceTheGameBegins) {
    support::ScratchDir d("demo");
    d.write("old.keys", "1652 enter\n");
    // One file exists and the other does not: opening a recording must neither empty the first nor
    // create the second.
    for (const char* name : {"old.keys", "new.keys"}) {
        DemoOptions o;
        o.record = d.file(name);
        programs::gobbla::Demo demo;
        EXPECT_EQ(demo.openRecording(o), "");
        // The terminal refused: no front, no game.
    }
    EXPECT_EQ(d.read("old.keys"), "1652 enter\n");
    EXPECT_EQ(d.read("new.keys"), std::nullopt);

    DemoOptions o;
    o.record = d.file("old.keys");
    programs::gobbla::Demo demo;
    ASSERT_EQ(demo.openRecording(o), "");
    Quiet terminal;
    device::Host* front = demo.front(terminal, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->readKey(true), 13);
    front->pause(150);
    // play hands back what the game returned.
    EXPECT_EQ(demo.play([] { return 7; }), 7);
    EXPECT_EQ(demo.finish(), "");
    const std::string script = d.read("old.keys").value_or("");
    EXPECT_EQ(script.rfind("# gobbla ", 0), 0u) << script;
    // Enter was read before any pause, hence 0; the end mark comes after the pause of 150.
    EXPECT_TRUE(script.ends_with("\n0 enter\n150 end\n")) << script;
    EXPECT_EQ(demo.finish(), "");  // once
}

TEST(DemoRecord, ARecordingThatStopsSaysWhereAndWhy) {
    // Linux's /dev/full opens normally and refuses each write for lack of space, so openRecording
    // succeeds and the failure is told by finish.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    DemoOptions o;
    o.record = "/dev/full";
    programs::gobbla::Demo demo;
    ASSERT_EQ(demo.openRecording(o), "");
    Quiet terminal;
    // Called for its effect of beginning the recording; with no pause after it, the game time is
    // still 0.
    demo.front(terminal, nullptr);
    EXPECT_EQ(demo.finish(), "the recording '/dev/full' stops at 0 ms of game time: No space left on device");
}

}  // namespace
