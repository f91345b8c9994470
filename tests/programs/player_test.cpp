// The player's program between a platform's main and the game: what it says
// for each command line, the report once the console is back, and the game's
// failure said after the console is given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// A store in memory that counts what is asked of it; with a game path, it
// keeps the best game's recording too.
class Memory final : public bs::Store {
public:
    explicit Memory(std::optional<int> held, std::string writeError = "", std::optional<std::string> gamePath = {})
        : held_(held), writeError_(std::move(writeError)), gamePath_(std::move(gamePath)) {}
    std::string take() override { return {}; }
    std::optional<int> read() override {
        ++reads;
        return held_;
    }
    std::string write(int score) override {
        if (writeError_.empty()) held_ = score;
        return writeError_;
    }
    std::string writeGame(std::string_view keys) override {
        if (gameError.empty()) game = std::string(keys);
        return gameError;
    }
    std::optional<std::string> gamePath() const override { return gamePath_; }
    int reads = 0;
    std::optional<std::string> game;  // the best game's recording held
    std::string gameError;

private:
    std::optional<int> held_;
    std::string writeError_;
    std::optional<std::string> gamePath_;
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

// A host behind the player's with Enter always waiting, and no time passing.
class Quiet final : public device::Host {
public:
    void present(const device::ConsoleModel&) override {}
    bool keyWaiting() override { return true; }
    int readKey(bool) override { return 13; }
    void pause(unsigned long) override {}
    void tone(unsigned long, unsigned long) override {}
};

// The keys of a game the player's program played in front of Quiet: Enter at
// 0, then a tick's pause, then the end (the entry point returned).
const std::string kHeader = std::string("# gobbla ") + GOBBLA_VERSION;
const std::string kKeys = "0 enter\n150 end\n";

// Plays as a main does: the host in front, a key and a tick, the score.
const pl::Report& played(pl::Player& player, int score) {
    Quiet terminal;
    device::Host& front = player.front(terminal, nullptr);
    front.readKey(true);
    front.pause(150);
    player.play([] {});
    gScore = score;
    return player.finish();
}

// Every game whose score is kept is recorded; a new best above 0 has its
// recording kept where the store keeps one, said with where and how to send
// it; nothing else touches the store's recording.
TEST_F(Player, ANewBestKeepsItsGamesRecordingBesideTheScore) {
    const std::string path = "/s/gobbla/best-game.keys";
    const std::string keysLines = bs::gameLines(path, pl::kThisSystem == pl::System::windows);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<int> held;
        int score;
        std::string writeError, gameError;
        bool recorded;  // the report carries the game
        bool kept;      // the store holds this game's recording after
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"the first best", {}, std::nullopt, 300, "", "", true, true,
         {"out: Gobbla: score 300, a new best\n", "out: " + keysLines + "\n"}},
        {"a new best", {}, 100, 300, "", "", true, true,
         {"out: Gobbla: score 300, a new best (the best was 100)\n", "out: " + keysLines + "\n"}},
        // A best from before recordings were kept: none is made up.
        {"below the best", {}, 500, 300, "", "", true, false, {"out: Gobbla: score 300, best 500\n"}},
        {"equal to the best", {}, 300, 300, "", "", true, false, {"out: Gobbla: score 300, best 300\n"}},
        {"a first score of 0", {}, std::nullopt, 0, "", "", true, false, {"out: Gobbla: score 0, best 0\n"}},
        {"--no-state", {"--no-state"}, 100, 300, "", "", false, false, {"out: Gobbla: score 300\n"}},
        // The score first: a score not kept keeps no recording either.
        {"the score not written", {}, 100, 300, "x: full", "", true, false,
         {"out: Gobbla: score 300, best 300\n", "err: gobbla: the best score is not kept: x: full\n"}},
        // The recording after: one not written costs the score nothing.
        {"the recording not written", {}, 100, 300, "", "y: full", true, false,
         {"out: Gobbla: score 300, a new best (the best was 100)\n",
          "err: gobbla: the best game's keys are not kept: y: full\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLog.clear();
        gScore = 0;
        pl::Player player(game, gScore, say);
        ASSERT_EQ(player.begin(c.args, {}), std::nullopt);
        auto store = std::make_unique<Memory>(c.held, c.writeError, path);
        Memory& memory = *store;
        memory.game = "the last best game's\n";
        memory.gameError = c.gameError;
        player.keepBestScoreIn(std::move(store));
        const pl::Report& r = played(player, c.score);
        EXPECT_EQ(r.score, c.score);
        ASSERT_EQ(r.game.has_value(), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(r.game->rfind(kHeader + " ", 0), 0u) << *r.game;
            EXPECT_TRUE(r.game->ends_with("\n" + kKeys)) << *r.game;
        }
        EXPECT_EQ(memory.game, c.kept ? r.game : std::optional<std::string>("the last best game's\n"));
        player.report();
        EXPECT_EQ(gLog, c.said);
    }
}

// A store that keeps no games (the page's) is never handed one; the report
// still carries it, for the main. A replay records nothing.
TEST_F(Player, AReplayRecordsNothingAndAStoreWithoutGamesIsHandedNone) {
    {
        pl::Player player(game, gScore, say);
        ASSERT_EQ(player.begin({}, {}), std::nullopt);
        auto store = std::make_unique<Memory>(100);
        Memory& memory = *store;
        player.keepBestScoreIn(std::move(store));
        const pl::Report& r = played(player, 300);
        ASSERT_TRUE(r.game.has_value());
        EXPECT_TRUE(r.game->ends_with("\n" + kKeys)) << *r.game;
        EXPECT_EQ(memory.game, std::nullopt);
        EXPECT_EQ(r.keys, "");
        EXPECT_EQ(r.keysWarning, "");
    }
    pl::Player player(game, gScore, say);
    ASSERT_EQ(player.begin({}, {}), std::nullopt);
    player.replay(host::script::ScriptedKeys(std::vector<host::script::KeyEvent>{{0, 13}}));
    auto store = std::make_unique<Memory>(100, "", "/s/best-game.keys");
    Memory& memory = *store;
    player.keepBestScoreIn(std::move(store));
    Quiet terminal;
    player.front(terminal, nullptr);
    gScore = 300;
    const pl::Report& r = player.finish();
    EXPECT_EQ(r.game, std::nullopt);
    EXPECT_EQ(memory.game, std::nullopt);
    EXPECT_EQ(memory.read(), 100);
    EXPECT_EQ(r.keys, "");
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
