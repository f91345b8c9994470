// The best score of all games played, kept in one small file: on Linux
// under the user's XDG state directory, `$XDG_STATE_HOME/gobbla/best-score`,
// else `~/.local/state/gobbla/best-score`; on Windows
// `%LOCALAPPDATA%\Gobbla\best-score`. The file holds one line, the score in
// decimal. It knows nothing of the game, the terminal or the console.
//
// The file is only ever replaced whole (a temporary file in the same folder,
// moved over it), so a reader sees the old score or the new one, never half
// of one. A missing, unreadable or corrupted file, a link, or anything else
// in its place, counts as no best score: it never stops a game from ending.
// Games that end at once take turns on a lock file beside it, so the higher
// of their scores is the one that stays; a game waits for the lock a
// bounded time only.
//
// The folder is written in only when it is the user's own and nobody else
// can write to it (after any link to it, so a folder the user linked
// elsewhere keeps working); the lock and the temporary file are made
// without following links, and only the game's own names are replaced.
//
// The logic is here once; the two systems' calls sit behind a small seam
// (best_score_files.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace programs::gobbla::best_score {

// Called by the Linux program with getenv("XDG_STATE_HOME") and
// getenv("HOME"); returns the folder of the file (".../gobbla"), or nothing
// when neither gives an absolute path (a relative XDG_STATE_HOME is
// ignored, as XDG asks).
std::optional<std::string> folder(const char* xdgStateHome, const char* home);

// Called by the Windows program with %LOCALAPPDATA% (UTF-8); returns
// "...\Gobbla", or nothing when it is not an absolute path ("C:\..." or
// "\\server\share...").
std::optional<std::string> windowsFolder(const char* localAppData);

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

// How long a game waits for another to finish with the lock.
inline constexpr std::chrono::milliseconds kLockWait{1000};

// Called by the program when a game has ended; creates folder as needed
// (private to the user), and under the lock replaces the file when score
// beats what it holds. Never throws; waits at most lockWait for the lock.
Recorded record(const std::string& folder, int score, std::chrono::milliseconds lockWait = kLockWait);

// Called by the program after the game; the line it prints:
// "Gobbla: score S" without a best score (none kept, or --no-state),
// "Gobbla: score S, best B" when the best stands,
// "Gobbla: score S, a new best (the best was B)" when this game beat it,
// "Gobbla: score S, a new best" for the first best score of all (above 0).
std::string scoreLine(int score, const std::optional<Recorded>& recorded);

// Called by the program with what record() gave; true when the score
// would have counted (it beats the best known, or none is known) and yet
// could not be kept: then the player is told why, once.
bool worthWarning(int score, const Recorded& recorded);

}  // namespace programs::gobbla::best_score
