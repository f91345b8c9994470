// The best score of all games played: one rule for every platform, and the
// line the player is shown. Where the score is kept is a store's business
// (the file, best_score_file.h; the web page's local storage,
// programs/web/main.cpp): record() asks the store what it holds and, when
// this game's score beats that, has the store keep it. It knows nothing of
// the game, the terminal or the console.
//
// A store may keep the best game's recording beside the score (the file
// does; the page's storage does not): record() hands it the recording of a
// game whose score it has just written as a new best, after the score, so
// that a recording that cannot be written never costs the score.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace programs::player::best_score {

// Where the best score is kept. record() calls, in turn: take(), read(),
// write() when the score is to be kept, and release().
class Store {
public:
    virtual ~Store() = default;

    // Called by record() first; makes the store ready for this game to
    // write, one writer at a time. Returns an empty string, or why not (then
    // it is not written, and read() gives what may still be believed).
    virtual std::string take() = 0;

    // Called by record() after take(), and by a program for the best score
    // before the game; returns the best score kept, or nothing when there is
    // none that can be read.
    virtual std::optional<int> read() = 0;

    // Called by record() after take() succeeded, with a score that beats
    // what read() gave; keeps it. Returns an empty string, or why not.
    virtual std::string write(int score) = 0;

    // Called by record() right after write() kept a new best above 0, with
    // that game's recording (a key script with its end mark), still taken;
    // keeps it in place of the last best game's, whole or not at all.
    // Returns an empty string, or why not. A store that keeps no games
    // (gamePath() gives nothing) is never asked.
    virtual std::string writeGame(std::string_view keys) {
        (void)keys;
        return "no game is kept here";
    }

    // Called by the player's program; where the best game's recording is
    // kept, as messages show it, or nothing when the store keeps none.
    virtual std::optional<std::string> gamePath() const { return std::nullopt; }

    // Called by record() last, however it went: lets another writer in.
    virtual void release() {}
};

// This game's recording, as the player's program hands it to record(): the
// key script with its end mark, or why there is none to keep.
struct Game {
    std::string_view keys;
    std::string missing;  // not empty: no recording, and why
};

// What record() did.
struct Recorded {
    std::optional<int> before;  // the best score kept before this game
    int best = 0;               // the higher of that and this game's score
    bool kept = false;          // the store now holds best
    std::string error;          // why not, when it could not be written
    bool gameKept = false;      // this game's recording now stands beside it
    std::string gameError;      // why not, when a new best's could not be kept
};

// Called by the player's program when a game has ended, and by the file's
// record(); the higher of this game's score and the store's wins, and the
// store is written only when this game's beats what it holds. With game
// (for a store that keeps games), a new best above 0 also has its
// recording kept; otherwise the store's recording is left as it is.
// Never throws.
Recorded record(Store& store, int score, const Game* game = nullptr);

// The most bytes a score's contents take: the largest int's digits with
// leading zeros and a newline. Whatever holds more is not a score.
inline constexpr std::size_t kMostBytes = 16;

// Called by each store on what it holds, and by tests; returns the score a
// file's (or a page's storage's) contents hold: at most kMostBytes bytes of
// digits, an optional final newline, a value from 0 to the largest int.
// Anything else is nothing.
std::optional<int> parse(std::string_view contents);

// Called by the player's program after the game; the line it prints:
// "Gobbla: score S" without a best score (none kept, --no-state, or none
// known and this game's not kept either: a file that could not be read),
// "Gobbla: score S, best B" when the best stands,
// "Gobbla: score S, a new best (the best was B)" when this game beat it,
// "Gobbla: score S, a new best" for the first best score of all (above 0).
std::string scoreLine(int score, const std::optional<Recorded>& recorded);

// Called by the player's program when this game's recording was kept, with
// where (gamePath()); the two lines it prints after the score line, without
// their final newline: where the keys are, and the command that puts them
// in a hall of fame, the path quoted as the system's shell needs it
// (windowsQuotes: cmd's and PowerShell's double quotes).
std::string gameLines(const std::string& path, bool windowsQuotes);

// Called by the player's program with what record() gave; true when the
// score would have counted (it beats the best known, or none is known) and
// yet could not be kept: then the player is told why, once.
bool worthWarning(int score, const Recorded& recorded);

}  // namespace programs::player::best_score
