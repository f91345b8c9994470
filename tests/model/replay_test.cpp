// Whole games replayed frame by frame: the model and gobbla-headless get the
// same key script and settings, and every record must agree.
#include <gtest/gtest.h>

#include <random>

#include "tests/model/compare.h"
#include "tests/model/game_model.h"
#include "tests/model/planner.h"
#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"

namespace model {
namespace {

// Settings that were not given add no argument, so the runner keeps its own defaults. The test is
// for presence and not for value: a livescount of 0 is still passed on.
std::vector<std::string> argsOf(const Settings& s) {
    std::vector<std::string> args;
    if (s.levelcount) args.insert(args.end(), {"--set", "levelcount=" + std::to_string(*s.levelcount)});
    if (s.livescount) args.insert(args.end(), {"--set", "livescount=" + std::to_string(*s.livescount)});
    if (s.highscore) args.insert(args.end(), {"--set", "highscore=" + std::to_string(*s.highscore)});
    if (s.maxMs) args.insert(args.end(), {"--max-ms", std::to_string(*s.maxMs)});
    return args;
}

// Runs both on the script; returns the model's stream for further checks.
// A run without its own bound stops two minutes of play after the last key,
// so that a program that does not end cannot write without end.
Stream expectSameGame(const std::string& script, Settings settings) {
    if (!settings.maxMs) {
        std::uint64_t lastKey = 0;
        for (const Key& k : parseScript(script)) lastKey = std::max(lastKey, k.time);
        settings.maxMs = lastKey + 120000;
    }
    // The model gets the parsed keys while the runner gets the raw text, so a difference in
    // reading the script also shows up as a difference between the streams.
    Stream expected = Game(parseScript(script), settings).run();
    const support::Run actual = support::runHeadless(script, argsOf(settings));
    const std::string diff = firstDifference(expected, actual);
    // EXPECT and not ASSERT, so the model's stream is still returned and the caller's further
    // checks run after a mismatch. Long scripts are cut to 2000 characters in the message.
    EXPECT_TRUE(diff.empty()) << "script:\n" << (script.size() < 2000 ? script : script.substr(0, 2000) + "...\n")
                              << diff;
    return expected;
}

Settings bounded(std::uint64_t maxMs) {
    Settings s;
    s.maxMs = maxMs;
    return s;
}

bool endsIn(const Stream& s, const std::string& reason) { return s.endReason == reason; }

// Coverage is judged over a whole series, so a rare event need happen in only one of its games. A
// counter left out here would stay 0 in the sum, whatever the games did.
void add(Seen& sum, const Seen& s) {
    sum.lifeLosses += s.lifeLosses;
    sum.ghostsSentHome += s.ghostsSentHome;
    sum.pelletsEaten += s.pelletsEaten;
    sum.levelSetups += s.levelSetups;
    sum.playerTunnel += s.playerTunnel;
    sum.ghostTunnel += s.ghostTunnel;
    sum.playerBlocked += s.playerBlocked;
    sum.ghostRefused += s.ghostRefused;
    sum.ghostLeftDot += s.ghostLeftDot;
    sum.ghost1Stage2 += s.ghost1Stage2;
    sum.ghost1Stage3 += s.ghost1Stage3;
    sum.ghost1StaleAccept += s.ghost1StaleAccept;
    sum.ghost4Redraws += s.ghost4Redraws;
    sum.otherBytes += s.otherBytes;
}

// The rarer rules that a long stretch of play must have gone through.
void expectWideCoverage(const Seen& s) {
    EXPECT_GT(s.lifeLosses, 0);
    EXPECT_GT(s.ghostTunnel, 0);
    EXPECT_GT(s.playerBlocked, 0);
    EXPECT_GT(s.ghostRefused, 0);
    EXPECT_GT(s.ghostLeftDot, 0);
    EXPECT_GT(s.ghost1Stage2, 0);
    EXPECT_GT(s.ghost1Stage3, 0);
    EXPECT_GT(s.ghost1StaleAccept, 0);
    EXPECT_GT(s.ghost4Redraws, 0);
}

// Plays the model with a steering hook, then replays the keys it typed.
std::vector<Key> steeredKeys(const std::string& start, Settings settings,
                             std::function<std::function<bool(int, int)>(const Game&)> pick,
                             const std::function<void(Game&)>& watch = {}, bool dodge = false) {
    Game g(parseScript(start), settings);
    const auto steer = steerTowards(std::move(pick), dodge);
    // watch runs before steer, so whatever it changes, such as a flag that pick reads or the time
    // limit, already holds for this tick's choice of key.
    g.beforeKeyboard = [&](Game& game) {
        if (watch) watch(game);
        steer(game);
    };
    g.run();
    // The list holds the start script's keys as well as the typed ones, so the callers replay it
    // without adding the title key again.
    return g.keys();
}

// Cells of the ghosts, for a player who wants to meet them.
std::function<bool(int, int)> ghostCells(const Game& g) {
    // Ghost positions are read on each query through the reference, so the result follows the
    // ghosts but must not outlive the game.
    return [&g](int x, int y) {
        for (int k = 1; k <= 4; ++k)
            if (g.xg[k] == x && g.yg[k] == y) return true;
        return false;
    };
}

TEST(Replay, NoKeysAfterEnter) {
    const Stream s = expectSameGame("0 enter\n", bounded(200000));
    // Guards against an agreement of two empty streams.
    EXPECT_FALSE(s.frames.empty());
}

TEST(Replay, CapitalsAndArrowsAtVariousTimesAndDuringTheJingle) {
    // 72, 75, 77 and 80 are the letters H, K, M and P and also the second bytes of the arrow keys,
    // so bare numbers steer as well. The line at 14000 mixes both lead bytes, 0 and 224, with such
    // codes.
    const std::string script =
        "0 enter\n"
        "1000 72           # H, queued through the jingle\n"
        "3000 right\n"
        "5275 75\n"
        "5425 up\n"
        "6000 77\n"
        "6200 80 80 80\n"
        "8000 down\n"
        "9000 left\n"
        "10000 104 107 109 112  # small letters steer nothing\n"
        "11000 right right right right\n"
        "14000 0 75 224 72\n"
        "16000 up\n"
        "16300 left\n"
        "20000 77\n"
        "24000 80\n"
        "26000 75\n";
    expectSameGame(script, bounded(32000));
}

TEST(Replay, ArrowHeldFasterThanTheTicks) {
    std::string script = "0 enter\n";
    // Lines come 40 ms apart and each right is two bytes: 93 lines make 186 bytes. At one byte
    // read per tick the queue outgrows the reading, and the turn to up below waits behind the
    // backlog.
    for (int t = 5300; t < 9000; t += 40) script += std::to_string(t) + " right\n";
    for (int t = 12000; t < 14000; t += 30) script += std::to_string(t) + " up\n";
    expectSameGame(script, bounded(24000));
}

TEST(Replay, TitleKeysOfEveryKind) {
    for (const std::string key : {"enter", "left", "120", "0", "esc", "space", "200", "up", "10", "8", "9", "7"}) {
        SCOPED_TRACE(key);
        expectSameGame("0 " + key + "\n", bounded(rules::kJingleMs + 1500));
        // The title now waits 700 ms for its key, which moves the whole game back; the bound is
        // 1000 ms longer to make up for it.
        expectSameGame("700 " + key + "\n", bounded(rules::kJingleMs + 2500));
    }
}

// Steering and non-steering bytes at random times, from a fixed seed.
TEST(Replay, RandomKeyScripts) {
    Seen sum;
    std::mt19937 rng(20261220);
    const std::vector<std::string> titleKeys = {"enter", "space", "left", "right", "120", "0", "esc", "65", "255"};
    const std::vector<std::string> steer = {"up", "down", "left", "right", "H", "P", "K", "M", "72", "75", "77", "80"};
    for (int game = 0; game < 60; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        const std::uint64_t maxMs = 15000 + rng() % 45000;
        // The title key comes up to 2999 ms in, and the lines below may carry earlier times. After
        // sorting, such a byte is the one that answers the title screen.
        std::string script = std::to_string(rng() % 3000) + " " + titleKeys[rng() % titleKeys.size()] + "\n";
        const int count = 20 + static_cast<int>(rng() % 120);
        for (int i = 0; i < count; ++i) {
            // Times run up to 10 s past the bound, so some keys are never due and neither side may
            // act on them.
            const std::uint64_t t = rng() % (maxMs + 10000);
            script += std::to_string(t);
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < n; ++k) {
                // Seven draws in ten give a steering key, the others any byte from 0 to 255.
                const unsigned pick = rng() % 10;
                if (pick < 7) {
                    const std::string& s = steer[rng() % steer.size()];
                    // One-character entries are letters and go into the script as their code, so H
                    // becomes 72; names and numbers go in unchanged.
                    script += " " + (s.size() == 1 ? std::to_string(static_cast<int>(s[0])) : s);
                } else {
                    script += " " + std::to_string(rng() % 256);
                }
            }
            script += "\n";
        }
        Settings s = bounded(maxMs);
        // Games 4, 9, 14 and so on have a single life, so one loss is enough to end them.
        if (game % 5 == 4) s.livescount = 1;
        add(sum, expectSameGame(script, s).seen);
    }
    expectWideCoverage(sum);
    EXPECT_GT(sum.otherBytes, 0);
}

// Long games with sparse random steering; lives only send the player back.
TEST(Replay, LongRandomGames) {
    Seen sum;
    std::mt19937 rng(7031);
    for (int game = 0; game < 4; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        const std::uint64_t maxMs = 300000;
        std::string script = "0 enter\n";
        // Gaps of 300 to 3299 ms leave the player running on for several ticks between turns. The
        // first key falls at the end of the jingle.
        for (std::uint64_t t = rules::kJingleMs; t < maxMs; t += 300 + rng() % 3000) {
            constexpr const char* keys[] = {"up", "down", "left", "right", "72", "80", "75", "77", "97"};
            script += std::to_string(t) + " " + keys[rng() % 9] + "\n";
        }
        Settings s = bounded(maxMs);
        // With this many lives, losses cannot end the game before the bound.
        s.livescount = 1000000;
        add(sum, expectSameGame(script, s).seen);
    }
    expectWideCoverage(sum);
    EXPECT_GT(sum.pelletsEaten, 0);
}

// The player runs through the tunnel both ways, again and again.
TEST(Replay, PlayerThroughTheTunnel) {
    int passes = 0;
    std::uint64_t until = 0;
    Settings s;
    s.livescount = 1000000;
    s.maxMs = 400000;
    bool west = true;
    const auto keys = steeredKeys(
        "0 enter\n", s,
        [&](const Game& g) -> std::function<bool(int, int)> {
            // The target switches sides on arrival. Columns 3 and 26 are the cells next to the two
            // tunnel mouths, so the shortest way from one to the other is a single step through
            // the tunnel.
            if (g.yp == 14 && g.xp == (west ? 3 : 26)) {
                west = !west;
                ++passes;
            }
            const int tx = west ? 3 : 26;
            return [tx](int x, int y) { return x == tx && y == 14; };
        },
        [&](Game& g) {
            // until is set once only; otherwise each later tick would push the end another 1500 ms
            // away.
            if (passes >= 8 && until == 0) {
                until = g.clock() + 1500;
                g.setMaxMs(until);
            }
        },
        true);
    // If the eight arrivals did not happen before 400000 ms, until is still 0 and there is no
    // bound to replay with.
    ASSERT_GT(until, 0u);
    s.maxMs = until;
    const Stream st = expectSameGame(scriptOf(keys), s);
    // The first arrival needs no tunnel, so eight arrivals mean about seven passes; one fewer is
    // allowed, since a life loss puts the player back to the start.
    EXPECT_GE(st.seen.playerTunnel, 6);
}

// The comparison itself: a changed cell, attribute or record is reported.
TEST(Replay, ComparisonReportsTheFirstChangedCell) {
    const std::string script = "0 enter\n6000 up\n";
    const Settings s = bounded(rules::kJingleMs + 6000);
    const Stream expected = Game(parseScript(script), s).run();
    support::Run actual = support::runHeadless(script, argsOf(s));
    // The unchanged run must agree first, or the differences reported below could come from
    // somewhere else.
    ASSERT_EQ(firstDifference(expected, actual), "");
    // Frames 30 and 12 are changed below, so index 30 has to exist.
    ASSERT_GT(actual.frames.size(), 31u);
    support::Run changed = actual;
    changed.frames[30].text[21][20] = U'x';
    const std::string d = firstDifference(expected, changed);
    EXPECT_NE(d.find("(frame 30)"), std::string::npos) << d;
    EXPECT_NE(d.find("cell (20,21)"), std::string::npos) << d;
    changed = actual;
    // Two digits per cell put index 7 in column 3: it is the second digit of cell (3,3).
    changed.frames[12].attrs[3][7] = 'c';
    EXPECT_NE(firstDifference(expected, changed).find("cell (3,3)"), std::string::npos);
    changed = actual;
    const auto beep = changed.out.find("f=523");
    ASSERT_NE(beep, std::string::npos);
    // This change is made in the raw output and not in the parsed frames, so it shows that records
    // other than frames are compared too. The replacement has the same length, which leaves the
    // rest of the text in place.
    changed.out.replace(beep, 5, "f=524");
    EXPECT_NE(firstDifference(expected, changed).find("f=524"), std::string::npos);
}

// Only the last frame, or none, with the same other records; for runs that
// end by exit, by a key wait with no key left, and by --max-ms.
TEST(Replay, FramesEndAndNone) {
    struct Case {
        std::string script;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"0 enter\n6000 left\n30000 120\n", "exit"},
        {"0 enter\n6000 left\n", "blocked"},
        {"0 enter\n6000 left\n", "max-ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Settings s;
        // One life brings the game over screen before 150000 ms. There the key at 30000 ends the
        // first case, while the second has no key left and ends as blocked. A million lives and a
        // short bound make the third stop at max-ms.
        s.livescount = c.reason == "max-ms" ? 1000000 : 1;
        s.maxMs = c.reason == "max-ms" ? 20000 : 150000;
        const Stream all = Game(parseScript(c.script), s).run();
        ASSERT_EQ(all.endReason, c.reason);
        std::vector<std::string> args = argsOf(s);
        args.insert(args.end(), {"--frames", "end"});
        const support::Run end = support::runHeadless(c.script, args);
        ASSERT_TRUE(end.parsed);
        ASSERT_EQ(end.frames.size(), 1u);
        Stream last = all;
        // A negative frame number marks a record that is not a frame. Those are all kept, in
        // order, and of the frames only the last.
        last.records.clear();
        for (const Record& r : all.records)
            if (r.frame < 0 || r.frame + 1 == static_cast<int>(all.frames.size())) last.records.push_back(r);
        EXPECT_EQ(firstDifference(last, end), "");
        // The value of --frames is the last argument, so it can be swapped in place.
        args.back() = "none";
        const support::Run none = support::runHeadless(c.script, args);
        Stream noFrames = all;
        noFrames.records.clear();
        for (const Record& r : all.records)
            if (r.frame < 0) noFrames.records.push_back(r);
        EXPECT_EQ(firstDifference(noFrames, none), "");
    }
}

// Pellets first, ghosts hunted while imba mode lasts, dots otherwise, with
// now and then a random byte; up to two cleared levels per game.
TEST(Replay, HuntingGames) {
    Seen sum;
    std::mt19937 rng(4242);
    for (int game = 0; game < 8; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        Settings s;
        // Games 3 and 7 have three lives and can reach the game over screen; the others run on
        // through their losses.
        s.livescount = game % 4 == 3 ? 3 : 1000000;
        if (game % 3 == 1) s.highscore = static_cast<int>(rng() % 50000) * 10;
        s.maxMs = 700000;
        std::uint64_t until = 0;
        Game g(parseScript("0 enter\n"), s);
        const auto steer = steerTowards(
            [](const Game& game) -> std::function<bool(int, int)> {
                // The hunt stops once imbacount is down to 3, and the player turns back to pellets
                // or dots.
                if (game.imbacount > 3) return ghostCells(game);
                const bool pellet = game.dotLeft(2, 4) || game.dotLeft(27, 4) || game.dotLeft(2, 21) || game.dotLeft(27, 21);
                if (pellet) {
                    return [&game](int x, int y) {
                        // The player's own cell is left out because its next step eats that pellet
                        // anyway; a target already reached would give no useful direction.
                        return isPellet(x, y) && game.dotLeft(x, y) && (x != game.xp || y != game.yp);
                    };
                }
                return dotsLeft(game);
            },
            game % 2 == 0);
        g.beforeKeyboard = [&](Game& game) {
            // Level 3 means two levels cleared. The game then goes on for 3 s, so the start of the
            // third level is compared as well.
            if (game.levelcount >= 3 && until == 0) {
                until = game.clock() + 3000;
                game.setMaxMs(until);
            }
            if (!game.keyWaiting() && rng() % 20 == 0) {
                constexpr unsigned char bytes[] = {224, 72, 80, 75, 77, 0, 'a', 13};
                game.addKey(game.clock(), bytes[rng() % 8]);
                return;
            }
            steer(game);
        };
        g.run();
        Settings replay = s;
        // A limit set during the planned game has to be handed to the replay, or the runner would
        // play on past the planned end.
        replay.maxMs = until ? until : s.maxMs;
        std::vector<Key> keys = g.keys();
        // The planned game stopped at the key wait of the game over screen. A key 500 ms later
        // lets the replay leave it.
        if (g.gameOverShown()) keys.push_back({g.gameOverTime() + 500, 'q'});
        add(sum, expectSameGame(scriptOf(keys), replay).seen);
    }
    expectWideCoverage(sum);
    EXPECT_GT(sum.ghostsSentHome, 10);
    EXPECT_GT(sum.pelletsEaten, 8);
    EXPECT_GT(sum.levelSetups, 10);
}

TEST(Replay, PelletEatenAndImbaModeRunsOut) {
    bool eaten = false;
    std::uint64_t until = 0;
    Settings s = bounded(400000);
    const auto keys = steeredKeys(
        "0 enter\n", s,
        [&](const Game& g) -> std::function<bool(int, int)> {
            // The goal changes in stages: the pellet at (2,21), then the ghosts while imbacount is
            // not 0, then the remaining dots. watch sets eaten before pick is asked, so the hunt
            // begins on the very tick the pellet is noticed.
            if (!eaten) return [](int x, int y) { return x == 2 && y == 21; };
            if (g.imbacount != 0) return ghostCells(g);
            return dotsLeft(g);
        },
        [&](Game& g) {
            if (!eaten && g.imbacount != 0) {
                eaten = true;
                // A pellet sets imbacount to 50, so 80 ticks leave room to see the mode end and
                // ordinary play resume.
                until = g.clock() + rules::kTickMs * 80;
                g.setMaxMs(until);
            }
        });
    ASSERT_TRUE(eaten);
    const Stream st = expectSameGame(scriptOf(keys), bounded(until));
    EXPECT_GE(st.seen.pelletsEaten, 1);
    EXPECT_GE(st.seen.ghostsSentHome, 1);
}

TEST(Replay, GameLostToTheGameOverScreenAndEndedByAKey) {
    Settings s = bounded(600000);
    Game g(parseScript("0 enter\n"), s);
    // Steering at the ghosts without dodge loses the lives quickly.
    g.beforeKeyboard = steerTowards(ghostCells);
    g.run();
    ASSERT_TRUE(g.gameOverShown());
    std::vector<Key> keys = g.keys();
    keys.push_back({g.gameOverTime() + 2000, 'q'});
    // Empty settings drop the 600 s bound; expectSameGame() then sets one at 120 s after the last
    // key, and the q must end the game before that.
    const Stream st = expectSameGame(scriptOf(keys), Settings{});
    EXPECT_TRUE(endsIn(st, "exit"));
    // Three losses, one for each life of a default game.
    EXPECT_EQ(st.seen.lifeLosses, 3);
}

TEST(Replay, QueuedKeysEndTheGameOverScreenAtOnce) {
    Settings s;
    s.livescount = 0;
    // With no lives the game over screen follows the start directly. These bytes arrive during the
    // jingle and are already queued when it asks for a key.
    std::string script = "0 enter\n3000 120 121 122\n";
    const Stream st = expectSameGame(script, s);
    EXPECT_TRUE(endsIn(st, "exit"));
}

TEST(Replay, KillScreenLeftByOneArrowKey) {
    Settings s;
    s.levelcount = 255;
    // Level setup counts up by one, so a start at 255 goes past the last playable level. The
    // screen takes two bytes before it exits: one arrow key supplies both, while ordinary keys
    // need two lines, as in the next run.
    const Stream st = expectSameGame("0 enter\n20000 left\n", s);
    EXPECT_TRUE(endsIn(st, "exit"));
    const Stream two = expectSameGame("0 enter\n20000 120\n25000 121\n", s);
    EXPECT_TRUE(endsIn(two, "exit"));
    // Here both bytes are typed long before the screen appears, so they are taken from the queue.
    expectSameGame("0 enter\n2000 right\n", s);
    // Control bytes echoed on the last row: line feed, backspace, tab, bell.
    for (const std::string key : {"10", "8", "9", "7", "0", "13", "esc", "255"}) {
        SCOPED_TRACE(key);
        expectSameGame("0 enter\n20000 " + key + "\n25000 121\n", s);
    }
}

TEST(Replay, NoLivesToStartWith) {
    Settings s;
    s.livescount = 0;
    const Stream st = expectSameGame("0 enter\n9000 space\n", s);
    EXPECT_TRUE(endsIn(st, "exit"));
}

TEST(Replay, HighscoreSetAtStart) {
    Settings s = bounded(30000);
    // The first run scores on from the given value; the second, without lives, carries it straight
    // to the game over screen.
    s.highscore = 123450;
    expectSameGame("0 enter\n6000 up\n9000 right\n", s);
    Settings over;
    over.highscore = 123450;
    over.livescount = 0;
    expectSameGame("0 enter\n9000 enter\n", over);
}

// A level cleared by steering towards the nearest dot; lives only send the
// player back.
std::vector<Key> clearLevel(Settings s, int ticksAfter, std::uint64_t& until, int& levelReached) {
    // Setup raises levelcount before play, so an unset value gives level 1 and 254 gives level
    // 255.
    const int first = (s.levelcount ? *s.levelcount : 0) + 1;
    levelReached = first;
    until = 0;
    s.maxMs = 2000000;
    return steeredKeys("0 enter\n", s, dotsLeft, [&](Game& g) {
        // The hook first sees the new number after the next level's setup and jingle, which run
        // inside a single tick. The ticks counted from here are therefore ticks of play.
        if (g.levelcount > first && until == 0) {
            levelReached = g.levelcount;
            until = g.clock() + rules::kTickMs * static_cast<unsigned>(ticksAfter);
            g.setMaxMs(until);
        }
    });
}

TEST(Replay, LongGameClearsALevel) {
    Settings s;
    s.livescount = 1000000;
    std::uint64_t until = 0;
    int reached = 0;
    const auto keys = clearLevel(s, 40, until, reached);
    // If the level was not cleared, reached is still 1 and until is 0, and a replay would mean
    // nothing.
    ASSERT_EQ(reached, 2);
    s.maxMs = until;
    const Stream st = expectSameGame(scriptOf(keys), s);
    EXPECT_EQ(st.seen.levelSetups, 2);
    // A level ends only when nothing is left to eat, so all four pellets must have been eaten.
    EXPECT_GE(st.seen.pelletsEaten, 4);
}

TEST(Replay, ClearingLevel255LeadsToTheKillScreen) {
    Settings s;
    s.livescount = 1000000;
    s.levelcount = 254;
    Game g(parseScript("0 enter\n"), s);
    g.beforeKeyboard = steerTowards(dotsLeft);
    // The limit is set on the game and not in s, so the replay below does not inherit it.
    g.setMaxMs(2000000);
    g.run();
    ASSERT_TRUE(g.killScreenShown());
    std::vector<Key> keys = g.keys();
    // Two bytes as an arrow key sends them, since the kill screen waits for two.
    keys.push_back({g.killScreenTime() + 1000, 224});
    keys.push_back({g.killScreenTime() + 1000, 77});
    const Stream st = expectSameGame(scriptOf(keys), s);
    EXPECT_TRUE(endsIn(st, "exit"));
}

}  // namespace
}  // namespace model

namespace model {
namespace {

// Lives beyond the three cells of the display: nothing is drawn until a
// loss brings the count down to three.
TEST(Replay, MoreLivesThanTheDisplayHolds) {
    Settings s;
    s.livescount = 5;
    s.maxMs = 900000;
    Game g(parseScript("0 enter\n"), s);
    g.beforeKeyboard = steerTowards(ghostCells);
    g.run();
    ASSERT_TRUE(g.gameOverShown());
    std::vector<Key> keys = g.keys();
    keys.push_back({g.gameOverTime() + 100, 'q'});
    // Fresh settings leave out the 900 s bound, so that the added q can end the replay.
    Settings replay;
    replay.livescount = 5;
    const Stream st = expectSameGame(scriptOf(keys), replay);
    EXPECT_EQ(st.seen.lifeLosses, 5);
}

TEST(Replay, LevelNumberAndLargeScoresFromSettings) {
    Settings s = bounded(12000);
    // Setup makes this level 101, a number of three digits.
    s.levelcount = 100;
    s.highscore = 2000000000;   // the largest start the runner takes: ten digits
    expectSameGame("0 enter\n5300 up\n6500 left\n", s);
    Settings nine = bounded(20000);
    // Nine digits that become ten with the first dot: 999999990 + 10 = 1000000000.
    nine.highscore = 999999990;
    expectSameGame("0 enter\n", nine);
}

// Keys typed while the jingle of level 2 plays inside a tick are read one
// per tick afterwards.
TEST(Replay, KeysDuringTheJingleOfTheSecondLevel) {
    Settings s;
    s.livescount = 1000000;
    std::uint64_t until = 0;
    int reached = 0;
    std::vector<Key> keys = clearLevel(s, 30, until, reached);
    ASSERT_EQ(reached, 2);
    // until lies 30 ticks after the moment the hook first saw level 2, so subtracting them gives
    // the end of the jingle.
    const std::uint64_t jingleEnd = until - rules::kTickMs * 30;
    // These keys are appended after planned ones that may carry later times; that does no harm, as
    // the script is sorted by time when parsed. The replay may leave the planned path from here
    // on, but both sides get the same keys.
    for (int b : {224, 72, 77, 80, 224, 75, 122}) keys.push_back({jingleEnd - 3000, static_cast<unsigned char>(b)});
    keys.push_back({jingleEnd - 100, 80});
    s.maxMs = until;
    const Stream st = expectSameGame(scriptOf(keys), s);
    EXPECT_EQ(st.seen.levelSetups, 2);
}

}  // namespace
}  // namespace model

namespace model {
namespace {

// Every byte echoed on the kill screen's last row, then one more key.
TEST(Replay, KillScreenEchoesEveryByte) {
    Settings s = bounded(40000);
    s.levelcount = 255;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        // A number is one byte, so 224 here is not a whole arrow key and the 32 at 9500 is still
        // needed as the second byte.
        expectSameGame("0 enter\n9000 " + std::to_string(b) + "\n9500 32\n", s);
    }
}

// Keys exactly on, just before and just after the moments the clock stops at.
TEST(Replay, KeysAtTheEdgesOfPauses) {
    std::string script = "0 13\n";
    constexpr int steer[] = {72, 80, 75, 77};
    for (int i = 0; i < 40; ++i) {
        // Pause ends at rules::tickAt(k + 1); keys one before, on and one after.
        const std::uint64_t t = rules::kFirstTickMs + rules::kTickMs * static_cast<unsigned>(i * 3) + static_cast<unsigned>(i % 3) - 1;
        script += std::to_string(t) + " " + std::to_string(steer[i % 4]) + "\n";
    }
    script += "125 0x50\n300 0x4b\n";   // during the jingle's first phrase
    expectSameGame(script, bounded(30000));
}

// A long burst typed during the jingle: nothing is dropped, one byte a tick.
TEST(Replay, LongBurstOfQueuedKeys) {
    std::mt19937 rng(99);
    std::string script = "0 enter\n1000";
    for (int i = 0; i < 1500; ++i) script += " " + std::to_string(std::vector<int>{72, 80, 75, 77, 224, 0, 97}[rng() % 7]);
    script += "\n";
    // 1500 bytes at one per tick are used up before tick 1601, so about a hundred ticks of play
    // with an empty queue follow.
    Settings s = bounded(rules::tickAt(1601));
    // A game over screen would read from the queue and cut the burst short.
    s.livescount = 1000000;
    expectSameGame(script, s);
}

// Lines out of time order, several at one time, names, hex and comments.
TEST(Replay, ScriptLinesInAnyOrder) {
    const std::string script =
        "# steering first, the title key last in the file\n"
        "9000 0x4D   0x50\n"
        "\n"
        "7000 left\n"
        "7000 up      # same time: in script order\n"
        "6000 space 0x48\n"
        "0 enter\n";
    // After sorting, enter is first and the two lines at 7000 give 224 75 224 72; swapping equal
    // times would turn the player the other way.
    expectSameGame(script, bounded(16000));
}

}  // namespace
}  // namespace model
