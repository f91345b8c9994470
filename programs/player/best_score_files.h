// The seam under the best-score file: the few calls that differ between
// the two systems, on the files of one folder. best_score_posix.cpp and
// best_score_windows.cpp each define them; the build picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace programs::player::best_score::files {

class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the folder at path (UTF-8), made first with every missing
    // folder on the way, private to the user, when create. The folder
    // (after any link) must be the user's own and writable by nobody else.
    // Returns an empty string, or why the folder is not for us.
    std::string open(const std::string& path, bool create);

    // The contents of the plain file name in the folder, when it is no link
    // and holds at most most bytes; nothing otherwise. Never blocks (a FIFO
    // in its place is no file).
    std::optional<std::string> read(const char* name, std::size_t most) const {
        std::string cannot;
        return read(name, most, cannot);
    }

    // As read(), and when a file stands at name that cannot be read (no
    // permission, an error of the disk), says why in cannot: such a file is
    // a score nobody can tell, to be kept, not replaced. A missing file, a
    // link or no plain file leaves cannot empty.
    std::optional<std::string> read(const char* name, std::size_t most, std::string& cannot) const;

    // Takes the lock file name (made if missing, never through a link)
    // without waiting. Returns an empty string, or why not; busy is set
    // when another holds it. The lock is held until the folder is closed.
    std::string tryLock(const char* name, bool& busy);

    // Puts contents in place of name: a new file of its own name written
    // and flushed, then moved over name in one step, so that a reader sees
    // the old file or the new one. Returns an empty string, or why not.
    std::string replace(const char* name, std::string_view contents);

    // The path of name in the folder, for messages.
    std::string pathOf(const char* name) const;

private:
    std::string path_;
    std::intptr_t folder_ = -1;  // the open folder, where the system has one
    std::intptr_t lock_ = -1;
};

// The path of name in folder, with the system's separator (what pathOf()
// gives once the folder is open).
std::string joined(const std::string& folder, const char* name);

// How much of a path a message shows, in bytes.
inline constexpr std::size_t kMostShownPath = 200;

// Called by the file store for its messages; a path (which comes from the
// environment) as a message may show it: no byte reaches the terminal raw,
// and each system's separators stay as they are.
std::string shownPath(std::string_view path);

}  // namespace programs::player::best_score::files
