// The best score of all games played, kept in one small file under the
// user's XDG state directory: `$XDG_STATE_HOME/gobbla/best-score`, else
// `~/.local/state/gobbla/best-score`. The file holds one line, the score in
// decimal. It knows nothing of the game or the terminal.
//
// The file is only ever replaced whole (a temporary file in the same folder,
// renamed over it), so a reader sees the old score or the new one, never
// half of one. A missing, unreadable or corrupted file, or anything else in
// its place, counts as no best score: it never stops a game from ending.
// Games that end at once take turns on a lock file beside it, so the higher
// of their scores is the one that stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace programs::gobbla::best_score {

// Called by the program with getenv("XDG_STATE_HOME") and getenv("HOME");
// returns the folder of the file (".../gobbla"), or nothing when neither
// gives an absolute path (a relative XDG_STATE_HOME is ignored, as XDG asks).
std::optional<std::string> folder(const char* xdgStateHome, const char* home);

// Called by the program with getenv("GOBBLA_NO_STATE");
// returns true when the variable asks to leave the file alone (set and not
// empty).
bool disabledByEnvironment(const char* noState);

// Called by read() and by tests;
// returns the score a file's contents hold: digits, an optional final
// newline, a value from 0 to the largest int. Anything else is nothing.
std::optional<int> parse(std::string_view contents);

// Called by the program; returns the best score kept in folder, or nothing
// when there is none that can be read.
std::optional<int> read(const std::string& folder);

// What record() did.
struct Recorded {
    std::optional<int> before;  // the best score kept before this game
    int best = 0;               // the higher of that and this game's score
    bool kept = false;          // the file now holds best
    std::string error;          // why not, when it could not be written
};

// Called by the program when a game has ended; creates folder as needed
// (mode 0700), and under the lock replaces the file when score beats what it
// holds. Never throws.
Recorded record(const std::string& folder, int score);

}  // namespace programs::gobbla::best_score
