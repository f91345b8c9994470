// The player's program between a platform's main and the game: what it says
// for each command line, the report once the console is back, and the game's
// failure said after the console is given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/script/scripted_keys.h"
#include "programs/player/player.h"

namespace {

namespace pl = programs::player;
namespace bs = programs::player::best_score;

// Everything the player said or did, in order: "out: TEXT", "err: TEXT",
// "given back".
std::vector<std::string> gLog;
void say(std::FILE* stream, const std::string& text) { gLog.push_back((stream == stdout ? "out: " : "err: ") + text); }

int gScore = 0;
int game() { return 3; }
int failingGame() { throw std::runtime_error("the console is gone"); }

// A store in memory that counts what is asked of it.
class Memory final : public bs::Store {
public:
    explicit Memory(std::optional<int> held, std::string writeError = "")
        : held_(held), writeError_(std::move(writeError)) {}
    std::string take() override { return {}; }
    std::optional<int> read() override {
        ++reads;
        return held_;
    }
    std::string write(int score) override {
        if (writeError_.empty()) held_ = score;
        return writeError_;
    }
    int reads = 0;

private:
    std::optional<int> held_;
    std::string writeError_;
};

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        gScore = 0;
    }
};

TEST_F(Player, EachCommandLineIsSaidOrPlayed) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;  // nothing: the game is played
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {{}, std::nullopt, {}},
        {{"--no-state", "--mute"}, std::nullopt, {}},
        {{"--version"}, 0, {"out: " + pl::versionText()}},
        {{"--help"}, 0, {"out: " + pl::helpText()}},
        {{"--bogus"}, 2, {"err: gobbla: unknown option '--bogus'\nTry 'gobbla --help'.\n"}},
        {{"--replay", "/"}, 2, {"err: gobbla: cannot read the key script '/': Is a directory\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        gLog.clear();
        pl::Player player(game, gScore, say);
        EXPECT_EQ(player.begin(c.args, {}), c.status);
        EXPECT_EQ(gLog, c.said);
    }
}

// The score line as best_score::scoreLine makes it, once the console is back,
// the store asked only when this game's score is to be kept.
TEST_F(Player, TheReportIsSaidOnceAndKeepsTheScoreOnlyWhenItCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool replay;
        std::vector<std::string> said;
        std::optional<int> held;  // by the store after the game
    };
    const Case cases[] = {
        {"a new best", {}, false, {"out: Gobbla: score 1200, a new best (the best was 900)\n"}, 1200},
        {"--no-state", {"--no-state"}, false, {"out: Gobbla: score 1200\n"}, 900},
        {"a replay", {}, true, {"out: Gobbla: score 1200\n"}, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLog.clear();
        gScore = 0;
        pl::Player player(game, gScore, say);
        ASSERT_EQ(player.begin(c.args, {}), std::nullopt);
        if (c.replay) player.replay(host::script::ScriptedKeys(std::vector<host::script::KeyEvent>{{0, 13}}));
        auto store = std::make_unique<Memory>(900);
        Memory& memory = *store;
        player.keepBestScoreIn(std::move(store));
        EXPECT_EQ(player.keepsBestScore(), !c.replay && c.args.empty());
        gScore = 1200;  // read only once the game is over
        player.report();
        player.report();
        EXPECT_EQ(gLog, c.said);
        memory.reads = 0;
        EXPECT_EQ(memory.read(), c.held);
    }
}

TEST_F(Player, AScoreThatCouldNotBeKeptIsSaidWithWhy) {
    pl::Player player(game, gScore, say);
    ASSERT_EQ(player.begin({}, {}), std::nullopt);
    player.keepBestScoreIn(std::make_unique<Memory>(100, "x: read-only"));
    gScore = 500;
    EXPECT_EQ(player.finish().warning, "the best score is not kept: x: read-only");
    player.report();
    EXPECT_EQ(gLog, (std::vector<std::string>{"out: Gobbla: score 500, best 500\n",
                                              "err: gobbla: the best score is not kept: x: read-only\n"}));
}

TEST_F(Player, WithoutAStoreTheLineHasNoBest) {
    pl::Player player(game, gScore, say);
    ASSERT_EQ(player.begin({}, {}), std::nullopt);
    gScore = 40;
    EXPECT_FALSE(player.keepsBestScore());
    EXPECT_EQ(player.bestScore(), std::nullopt);
    EXPECT_EQ(player.finish().line, "Gobbla: score 40");
}

// A host that is never asked anything here.
class Idle final : public device::Host {
public:
    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override { return false; }
    int readKey(bool) override { return 0; }
    void pause(unsigned long) override {}
    void tone(unsigned long, unsigned long) override {}
};

TEST_F(Player, TheConsoleIsGivenBackBeforeAFailureIsSaid) {
    Idle inner;
    {
        pl::Player player(game, gScore, say);
        ASSERT_EQ(player.begin({}, {}), std::nullopt);
        EXPECT_EQ(&player.front(inner, nullptr), &inner);  // neither recording nor replay
        EXPECT_EQ(player.play([] { gLog.push_back("given back"); }), 3);
        EXPECT_EQ(gLog, std::vector<std::string>{"given back"});
    }
    gLog.clear();
    pl::Player player(failingGame, gScore, say);
    ASSERT_EQ(player.begin({}, {}), std::nullopt);
    EXPECT_EQ(player.play([] { gLog.push_back("given back"); }), 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"given back", "err: gobbla: the console is gone\n"}));
}

}  // namespace
