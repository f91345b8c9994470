// The best-score file: read whole, replaced whole, one writer at a time.
#include "programs/player/best_score_file.h"

#include <algorithm>
#include <string_view>
#include <thread>

#include "host/text/shown.h"
#include "programs/player/best_score_files.h"

namespace programs::player::best_score {

namespace {

constexpr const char* kFile = "best-score";
constexpr const char* kLock = "best-score.lock";
constexpr const char* kGame = "best-game.keys";

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string withoutTrailing(std::string path, const char* separators) {
    while (path.size() > 1 && std::string_view(separators).find(path.back()) != std::string_view::npos)
        path.pop_back();
    return path;
}

std::optional<int> readIn(const files::Folder& f) {
    const std::optional<std::string> contents = f.read(kFile, kMostBytes);
    return contents ? parse(*contents) : std::nullopt;
}

}  // namespace

namespace {

// Why the file that stands in the folder cannot be read, or an empty
// string: a score nobody can tell is kept, never replaced by this game's.
std::string unreadableIn(const files::Folder& f) {
    std::string cannot;
    f.read(kFile, kMostBytes, cannot);
    return cannot;
}

// A reason as a message may show it: the path it begins with (the folder,
// one on the way to it, or a file in it) comes from the environment, so it
// reaches the terminal only as shownForMessage gives it.
std::string shown(const std::string& why, const std::string& folder) {
    // Either system's separator before the file's name.
    const std::string longest = folder + "/" + kLock;
    const auto same = [](char a, char b) { return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\')); };
    std::size_t path = std::string::npos;
    for (std::size_t k = why.find(": "); k != std::string::npos; k = why.find(": ", k + 1))
        if (k <= longest.size() && std::equal(why.begin(), why.begin() + static_cast<std::ptrdiff_t>(k), longest.begin(), same))
            path = k;
    if (path == std::string::npos) return host::text::shownForMessage(why, files::kMostShownPath);
    return files::shownPath(std::string_view(why).substr(0, path)) + why.substr(path);
}

}  // namespace

std::optional<std::string> folder(const char* xdgStateHome, const char* home) {
    if (absolute(xdgStateHome)) return withoutTrailing(xdgStateHome, "/") + "/gobbla";
    if (absolute(home)) {
        const std::string h = withoutTrailing(home, "/");
        return (h == "/" ? std::string() : h) + "/.local/state/gobbla";
    }
    return std::nullopt;
}

std::optional<std::string> windowsFolder(const char* localAppData) {
    if (!localAppData) return std::nullopt;
    const std::string_view p(localAppData);
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive = p.size() >= 3 && letter(p[0]) && p[1] == ':' && separator(p[2]);
    const bool share = p.size() >= 3 && separator(p[0]) && separator(p[1]) && !separator(p[2]);
    if (!drive && !share) return std::nullopt;
    std::string f = withoutTrailing(std::string(p), "\\/");
    if (f.size() == 2) f += '\\';  // "C:" alone is a folder of its own
    if (!separator(f.back())) f += '\\';
    return f + "Gobbla";
}

FileStore::FileStore(std::string folder, std::chrono::milliseconds lockWait)
    : path_(std::move(folder)), lockWait_(lockWait) {}

FileStore::~FileStore() = default;

std::string FileStore::take() {
    std::string why = taking();
    return why.empty() ? why : shown(why, path_);
}

std::string FileStore::taking() {
    taken_ = std::make_unique<files::Folder>();
    // Nothing of a folder that is not ours is believed either.
    if (std::string why = taken_->open(path_, true); !why.empty()) return why;
    believed_ = true;

    // Another game may be writing its score: wait for it a little, never
    // for good (a game stopped while it holds the lock would hold us too).
    const auto giveUp = std::chrono::steady_clock::now() + lockWait_;
    for (;;) {
        bool busy = false;
        std::string why = taken_->tryLock(kLock, busy);
        if (why.empty()) return unreadableIn(*taken_);
        // Without the lock the file is left alone; the score still counts.
        if (!busy) return why;
        if (std::chrono::steady_clock::now() >= giveUp) return taken_->pathOf(kLock) + ": another game still holds it";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> FileStore::read() {
    if (taken_) return believed_ ? readIn(*taken_) : std::nullopt;
    files::Folder f;
    if (!f.open(path_, false).empty()) return std::nullopt;
    return readIn(f);
}

std::string FileStore::write(int score) {
    if (!taken_ || !believed_) return shown(path_ + ": not taken", path_);
    const std::string why = taken_->replace(kFile, std::to_string(score) + "\n");
    return why.empty() ? why : shown(why, path_);
}

std::string FileStore::writeGame(std::string_view keys) {
    if (!taken_ || !believed_) return shown(path_ + ": not taken", path_);
    const std::string why = taken_->replace(kGame, keys);
    return why.empty() ? why : shown(why, path_);
}

std::optional<std::string> FileStore::gamePath() const { return files::shownPath(files::joined(path_, kGame)); }

void FileStore::release() {
    taken_.reset();  // closing the folder releases the lock
    believed_ = false;
}

std::unique_ptr<Store> fileStore(const std::optional<std::string>& folder) {
    if (!folder) return nullptr;
    return std::make_unique<FileStore>(*folder);
}

std::optional<int> read(const std::string& folder) { return FileStore(folder).read(); }

Recorded record(const std::string& folder, int score, std::chrono::milliseconds lockWait, const Game* game) {
    FileStore store(folder, lockWait);
    return record(static_cast<Store&>(store), score, game);
}

}  // namespace programs::player::best_score
