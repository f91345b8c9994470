// The best score kept in one small file: on Linux under the user's XDG
// state directory, `$XDG_STATE_HOME/gobbla/best-score`, else
// `~/.local/state/gobbla/best-score`; on Windows
// `%LOCALAPPDATA%\Gobbla\best-score`. The file holds one line, the score in
// decimal. Beside it, `best-game.keys` holds the recording of the game
// that set it (a key script with its end mark), written after the score,
// under the same lock and in the same way: replaced whole, or left as it
// was.
//
// The file is only ever replaced whole (a temporary file in the same folder,
// moved over it), so a reader sees the old score or the new one, never half
// of one. A missing or corrupted file, a link, or anything else in its
// place, counts as no best score: it never stops a game from ending. A file
// that stands there and cannot be read (no permission) is another's score
// nobody can tell: it is kept, and the player told why this one is not.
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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "programs/player/best_score.h"

namespace programs::player::best_score {

namespace files {
class Folder;
}

// Called by the Linux program with getenv("XDG_STATE_HOME") and
// getenv("HOME"); returns the folder of the file (".../gobbla"), or nothing
// when neither gives an absolute path (a relative XDG_STATE_HOME is
// ignored, as XDG asks).
std::optional<std::string> folder(const char* xdgStateHome, const char* home);

// Called by the Windows program with %LOCALAPPDATA% (UTF-8); returns
// "...\Gobbla", or nothing when it is not an absolute path ("C:\..." or
// "\\server\share...").
std::optional<std::string> windowsFolder(const char* localAppData);

// How long a game waits for another to finish with the lock.
inline constexpr std::chrono::milliseconds kLockWait{1000};

// The file in folder as a store.
class FileStore final : public Store {
public:
    explicit FileStore(std::string folder, std::chrono::milliseconds lockWait = kLockWait);
    ~FileStore() override;

    // Creates the folder as needed (private to the user) and takes the
    // lock, waiting for it at most lockWait. A folder that is not the
    // user's own is neither written nor believed; a file there that cannot
    // be read is kept (take() says why). The paths in what it returns are
    // shown as messages show outside text.
    std::string take() override;
    // Before take(), from the folder as it is (nothing is created).
    std::optional<int> read() override;
    std::string write(int score) override;
    std::string writeGame(std::string_view keys) override;
    std::optional<std::string> gamePath() const override;
    void release() override;

private:
    std::string taking();  // take(), its reason as the seam gives it

    std::string path_;
    std::chrono::milliseconds lockWait_;
    std::unique_ptr<files::Folder> taken_;  // between take() and release()
    bool believed_ = false;                 // taken_ is the user's own
};

// Called by the player's programs with folder() or windowsFolder(); returns
// the file's store there, or nothing when there is no folder.
std::unique_ptr<Store> fileStore(const std::optional<std::string>& folder);

// Called by tests; the best score kept in folder, or nothing when there is
// none that can be read.
std::optional<int> read(const std::string& folder);

// Called by tests; record() on the file in folder, with game's recording.
Recorded record(const std::string& folder, int score, std::chrono::milliseconds lockWait = kLockWait,
                const Game* game = nullptr);

}  // namespace programs::player::best_score
