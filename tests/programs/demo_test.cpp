// The player's --record and --replay: a replay's script refused with the
// runner's words, a recording that begins only with the game and ends with
// its mark.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "programs/player/demo.h"
#include "tests/support/process.h"

namespace {

using programs::player::Demo;

TEST(DemoReplay, ABadScriptIsRefusedAsTheRunnerRefusesIt) {
    char name[] = "/tmp/gobbla-replay-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream f(name);
        f << "0 enter\n100 upp\n";
    }
    std::string warning;
    Demo demo;
    const std::string why = demo.readReplay(name, warning);
    EXPECT_EQ(why.rfind("the key script '" + std::string(name) + "', line 2: 'upp' is not a key", 0), 0u) << why;

    {
        std::ofstream f(name);
        f << "# fine\n0 enter\n";
    }
    Demo good;
    EXPECT_EQ(good.readReplay(name, warning), "");
    EXPECT_EQ(warning, "");
    // A last line cut short is left out, and said.
    {
        std::ofstream f(name);
        f << "0 enter\n100 en";
    }
    Demo cut;
    EXPECT_EQ(cut.readReplay(name, warning), "");
    EXPECT_EQ(warning.rfind("the key script '" + std::string(name) + "', line 2 ", 0), 0u) << warning;
    std::remove(name);

    // Why a file cannot be read, in the system's words.
    Demo missing;
    EXPECT_EQ(missing.readReplay(name, warning),
              std::string("cannot read the key script '") + name + "': No such file or directory");
    Demo fromAFolder;
    EXPECT_EQ(fromAFolder.readReplay("/", warning), "cannot read the key script '/': Is a directory");
}

// A host behind the demo's with Enter always waiting, and no time passing.
class Quiet final : public device::Host {
public:
    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override { return true; }
    int readKey(bool) override { return 13; }
    void pause(unsigned long) override {}
    void tone(unsigned long, unsigned long) override {}
};

// The recording begins only when the game does (front), and ends with its
// mark where the game was left (finish).
TEST(DemoRecord, TheFileChangesOnlyOnceTheGameBegins) {
    support::ScratchDir d("demo");
    d.write("old.keys", "1652 enter\n");
    for (const char* name : {"old.keys", "new.keys"}) {
        Demo demo;
        EXPECT_EQ(demo.openRecording(d.file(name)), "");
        // The terminal refused: no front, no game.
    }
    EXPECT_EQ(d.read("old.keys"), "1652 enter\n");
    EXPECT_EQ(d.read("new.keys"), std::nullopt);

    Demo demo;
    ASSERT_EQ(demo.openRecording(d.file("old.keys")), "");
    Quiet terminal;
    device::Host* front = demo.front(terminal, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->readKey(true), 13);
    front->pause(150);
    EXPECT_EQ(demo.play([] { return 7; }), 7);
    EXPECT_EQ(demo.finish(), "");
    const std::string script = d.read("old.keys").value_or("");
    EXPECT_EQ(script.rfind("# gobbla ", 0), 0u) << script;
    EXPECT_TRUE(script.ends_with("\n0 enter\n150 end\n")) << script;
    EXPECT_EQ(demo.finish(), "");  // once
}

// The game kept in memory is --record's recording, line for line: with
// the file, without it, and past a file that stops.
TEST(DemoRecord, TheGameKeptInMemoryIsTheRecordingsLines) {
    support::ScratchDir d("demo");
    const auto play = [](Demo& demo) {
        Quiet terminal;
        device::Host* front = demo.front(terminal, nullptr);
        EXPECT_NE(front, nullptr);
        if (!front) return;
        front->readKey(true);
        front->pause(150);
        front->readKey(true);
        EXPECT_EQ(demo.play([] { return 0; }), 0);
        EXPECT_EQ(demo.game(), nullptr) << "not before its end";
        demo.finish();
    };
    Demo both;
    ASSERT_EQ(both.openRecording(d.file("game.keys")), "");
    both.keepGame(1 << 20);
    play(both);
    ASSERT_NE(both.game(), nullptr);
    EXPECT_EQ(*both.game(), d.read("game.keys"));
    EXPECT_TRUE(both.game()->ends_with("\n0 enter\n150 enter\n150 end\n")) << *both.game();

    Demo alone;
    alone.keepGame(1 << 20);
    play(alone);
    ASSERT_NE(alone.game(), nullptr);
    EXPECT_EQ(*alone.game(), *both.game());
    EXPECT_EQ(alone.finish(), "");

    Demo small;
    small.keepGame(64);
    play(small);
    EXPECT_EQ(small.game(), nullptr);
    EXPECT_TRUE(small.gameOutgrew());

    if (::access("/dev/full", W_OK) == 0) {
        Demo full;
        ASSERT_EQ(full.openRecording("/dev/full"), "");
        full.keepGame(1 << 20);
        play(full);
        ASSERT_NE(full.game(), nullptr);
        EXPECT_EQ(*full.game(), *both.game());
    }
}

TEST(DemoRecord, ARecordingThatStopsSaysWhereAndWhy) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Demo demo;
    ASSERT_EQ(demo.openRecording("/dev/full"), "");
    Quiet terminal;
    demo.front(terminal, nullptr);
    EXPECT_EQ(demo.finish(), "the recording '/dev/full' stops at 0 ms of game time: No space left on device");
}

}  // namespace
