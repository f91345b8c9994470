// The best-score file: read whole, replaced whole, one writer at a time.
#include "programs/gobbla/best_score.h"

#include <charconv>
#include <thread>

#include "programs/gobbla/best_score_files.h"

namespace programs::gobbla::best_score {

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

std::optional<int> parse(std::string_view contents) {
    if (!contents.empty() && contents.back() == '\n') contents.remove_suffix(1);
    if (contents.empty()) return std::nullopt;
    for (const char c : contents)
        if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(contents.data(), contents.data() + contents.size(), value);
    if (ec != std::errc() || end != contents.data() + contents.size()) return std::nullopt;
    return value;
}

std::optional<int> read(const std::string& folder) {
    files::Folder f;
    if (!f.open(folder, false).empty()) return std::nullopt;
    return readIn(f);
}

Recorded record(const std::string& folder, int score, std::chrono::milliseconds lockWait) {
    Recorded r;
    r.best = score;
    files::Folder f;
    if (std::string why = f.open(folder, true); !why.empty()) {
        // Nothing of a folder that is not ours is believed either.
        r.error = std::move(why);
        return r;
    }

    // Another game may be writing its score: wait for it a little, never
    // for good (a game stopped while it holds the lock would hold us too).
    const auto giveUp = std::chrono::steady_clock::now() + lockWait;
    for (;;) {
        bool busy = false;
        std::string why = f.tryLock(kLock, busy);
        if (why.empty()) break;
        if (!busy || std::chrono::steady_clock::now() >= giveUp) {
            // Without the lock the file is left alone; the score still counts.
            r.error = busy ? f.pathOf(kLock) + ": another game still holds it" : std::move(why);
            r.before = readIn(f);
            if (r.before && *r.before > r.best) r.best = *r.before;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Read under the lock: a game that ended a moment ago may have just
    // written a higher score.
    r.before = readIn(f);
    if (r.before && *r.before >= score) {
        r.best = *r.before;
        r.kept = true;
    } else if (score >= 0) {
        r.error = f.replace(kFile, std::to_string(score) + "\n");
        r.kept = r.error.empty();
    }
    return r;  // closing the folder releases the lock
}

std::string scoreLine(int score, const std::optional<Recorded>& recorded) {
    std::string line = "Gobbla: score " + std::to_string(score);
    if (!recorded) return line;
    const std::optional<int>& before = recorded->before;
    // A first score of 0 beats nothing.
    if (recorded->kept && score == recorded->best && (before ? score > *before : score > 0)) {
        line += ", a new best";
        if (before) line += " (the best was " + std::to_string(*before) + ")";
        return line;
    }
    return line + ", best " + std::to_string(recorded->best);
}

bool worthWarning(int score, const Recorded& recorded) {
    return !recorded.kept && !recorded.error.empty() && (!recorded.before || score > *recorded.before);
}

}  // namespace programs::gobbla::best_score
