// The best-score file: read whole, replaced whole, one writer at a time.
#include "programs/player/best_score_file.h"

#include <string_view>
#include <thread>

#include "programs/player/best_score_files.h"

namespace programs::player::best_score {

namespace {

constexpr const char* kFile = "best-score";
constexpr const char* kLock = "best-score.lock";
// The largest int and a newline fit; anything longer is not ours.
constexpr std::size_t kMaxBytes = 16;

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string withoutTrailing(std::string path, const char* separators) {
    while (path.size() > 1 && std::string_view(separators).find(path.back()) != std::string_view::npos)
        path.pop_back();
    return path;
}

std::optional<int> readIn(const files::Folder& f) {
    const std::optional<std::string> contents = f.read(kFile, kMaxBytes);
    return contents ? parse(*contents) : std::nullopt;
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
        if (why.empty()) return {};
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
    if (!taken_ || !believed_) return path_ + ": not taken";
    return taken_->replace(kFile, std::to_string(score) + "\n");
}

void FileStore::release() {
    taken_.reset();  // closing the folder releases the lock
    believed_ = false;
}

std::unique_ptr<Store> fileStore(const std::optional<std::string>& folder) {
    if (!folder) return nullptr;
    return std::make_unique<FileStore>(*folder);
}

std::optional<int> read(const std::string& folder) { return FileStore(folder).read(); }

Recorded record(const std::string& folder, int score, std::chrono::milliseconds lockWait) {
    FileStore store(folder, lockWait);
    return record(static_cast<Store&>(store), score);
}

}  // namespace programs::player::best_score
