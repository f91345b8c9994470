// The player's program, whatever shows the game: the terminal's `gobbla`,
// the Windows console's `gobbla.exe`, the web page. Each platform's main
// does what only it can (refuse a console it cannot use, make its host and
// attach it, give the console back, put text before the player); the rest
// is here, once, in the order every main calls it:
//
//   begin()           the options (--help, --version and a bad one end here)
//                     and a replay's script, before the console is touched
//   keepBestScoreIn() where the best score is kept (best_score.h's Store)
//   openRecording()   once the console is known to be usable
//   front()           the recording or replay in front of the platform's host
//   play()            the game, then the console given back (by the main)
//   report()          the score line and what went wrong, once the console
//                     is back: called by the main's giving back
//
// Every game whose score is kept is recorded in memory as --record records
// one (front()); when it sets a new best, its recording goes to the store
// with the score (the best game's recording, for a hall of fame), and the
// report hands it to the main (the page offers it).
//
// It knows the game only by its entry point and its score, and no host but
// through device::Host.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/host.h"
#include "host/script/scripted_keys.h"
#include "programs/player/best_score.h"
#include "programs/player/demo.h"
#include "programs/player/options.h"

namespace programs::player {

// Puts text before the player on stream (stdout or stderr), whole.
using Say = void (*)(std::FILE* stream, const std::string& text);

// Called by the player unless its main gives another Say; writes text to
// stream as bytes and flushes it.
void sayAsBytes(std::FILE* stream, const std::string& text);

// The most bytes of a game's recording kept in memory: some hours of play
// (the game reads at most a key a tick). A longer game keeps none.
inline constexpr std::size_t kMostGameBytes = std::size_t{1} << 20;

// What a game's end tells the player.
struct Report {
    int score = 0;
    std::string line;         // best_score::scoreLine()
    std::string keys;         // best_score::gameLines() once the best game's recording is kept, or ""
    std::string warning;      // "the best score is not kept: WHY", or ""
    std::string keysWarning;  // "the best game's keys are not kept: WHY", or ""
    std::string recording;    // where and why the recording stops, or ""
    // This game's whole recording (a key script with its end mark), for a
    // game played whose score is kept; nothing for a replay, with
    // --no-state, or for a game past kMostGameBytes.
    std::optional<std::string> game;
};

class Player {
public:
    // entry: the game's entry point; score: the game's score, read once the
    // game is over; say: how the main's text reaches the player.
    Player(int (*entry)(), const int& score, Say say = sayAsBytes);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Called by main first of all, with its arguments after the program
    // name and its environment; keeps the standard descriptors (POSIX), then
    // reads the options and a replay's script, saying what each asks or
    // refuses. Returns the exit status when the program is done (0 after
    // --help or --version, 2 after a bad option or script), else nothing.
    std::optional<int> begin(const std::vector<std::string>& args, const Environment& env);

    // The options begin() read.
    const Options& options() const { return options_; }

    // Called by a main that takes no command line (the web page's) in place
    // of begin(); replays keys. A replay's score was earned when the game
    // was recorded: none is kept.
    void replay(host::script::ScriptedKeys keys);

    // Called by main before the game; where the best score is kept, or
    // nowhere (null).
    void keepBestScoreIn(std::unique_ptr<best_score::Store> store);

    // Whether this game's score is to be kept (a store, no --no-state, no
    // replay).
    bool keepsBestScore() const;

    // Called by a main that shows the best score before the game; what the
    // store holds, or nothing (none kept, or none to keep).
    std::optional<int> bestScore();

    // Called by main once standard input and output are known to be the
    // console's, before it is touched; opens --record's file. Returns
    // nothing, or exit status 2 after saying why not.
    std::optional<int> openRecording();

    // Called by main once its host is ready; returns the host to attach:
    // the recording's or the replay's in front of inner, or inner itself.
    // A game whose score is kept is recorded (in memory, and in --record's
    // file if given).
    // atEnd is called where a replay's recording ends.
    device::Host& front(device::Host& inner, std::function<void()> atEnd);

    // The replay's host, once front() made one; else nothing.
    host::demo::ReplayHost* replayHost() const { return demo_.replayHost(); }

    // Called by main once the host is attached; runs the game, then
    // giveBack (the main's: the console given back, which calls report()).
    // Returns the game's exit status; 1 after saying what failed when the
    // game could not go on.
    int play(const std::function<void()>& giveBack);

    // Called once the game has been left and the console given back (at the
    // game's end, after Ctrl-C and the like); ends the recording where the
    // game was left and records the score, and with a new best the game's
    // recording where the store keeps one. The first call does so; later
    // ones give the same.
    const Report& finish();

    // Called by a main's giving back of the console; says finish()'s report
    // (the line and where the best game's keys are on standard output, the
    // rest on standard error). Only the first call says anything.
    void report();

private:
    int (*entry_)();
    const int& score_;
    Say say_;
    Options options_;
    Demo demo_;
    std::unique_ptr<best_score::Store> store_;
    bool replaying_ = false;
    std::optional<Report> report_;
    bool reported_ = false;
};

}  // namespace programs::player
