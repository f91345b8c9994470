// The best-score file: read whole, replaced whole, one writer at a time.
#include "programs/gobbla/best_score.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

namespace programs::gobbla::best_score {

namespace {

constexpr const char* kFile = "best-score";
constexpr const char* kLock = "best-score.lock";
// The largest int and a newline fit; anything longer is not ours.
constexpr std::size_t kMaxBytes = 16;

std::string join(const std::string& folder, const char* name) {
    return folder + "/" + name;
}

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Like mkdir -p: every missing folder on the way, each private to the user.
bool makeFolders(const std::string& folder, std::string& error) {
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The new file beside the old one, complete and on disk before the rename,
// so that a crash leaves one or the other.
bool replace(const std::string& folder, int score, std::string& error) {
    std::string temp = join(folder, "best-score.XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = std::to_string(score) + "\n";
    bool ok = writeAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
    if (!ok) error = temp + ": " + std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = temp + ": " + std::strerror(errno);
    }
    const std::string file = join(folder, kFile);
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        error = file + ": " + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself on disk too.
    const int dir = openRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

std::optional<std::string> folder(const char* xdgStateHome, const char* home) {
    if (absolute(xdgStateHome)) return withoutTrailingSlashes(xdgStateHome) + "/gobbla";
    if (absolute(home)) {
        const std::string h = withoutTrailingSlashes(home);
        return (h == "/" ? std::string() : h) + "/.local/state/gobbla";
    }
    return std::nullopt;
}

bool disabledByEnvironment(const char* noState) { return noState && noState[0] != '\0'; }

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
    // Non-blocking, so that a FIFO in the file's place cannot hold us up.
    const int fd = openRetrying(join(folder, kFile), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<int> score;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size <= static_cast<off_t>(kMaxBytes)) {
        char buffer[kMaxBytes + 1];
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                got = sizeof buffer;  // unreadable: no score
                break;
            }
            if (n == 0 || (got += static_cast<std::size_t>(n)) == sizeof buffer) break;
        }
        if (got <= kMaxBytes) score = parse(std::string_view(buffer, got));
    }
    ::close(fd);
    return score;
}

Recorded record(const std::string& folder, int score) {
    Recorded r;
    r.best = score;
    if (!makeFolders(folder, r.error)) return r;

    const std::string lockPath = join(folder, kLock);
    int lock = openRetrying(lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (lock >= 0) {
        int locked;
        do locked = ::flock(lock, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int why = errno;
            ::close(lock);
            lock = -1;
            errno = why;
        }
    }
    if (lock < 0) {
        // Without the lock the file is left alone; the score still counts.
        r.error = lockPath + ": " + std::strerror(errno);
        r.before = read(folder);
        if (r.before && *r.before > r.best) r.best = *r.before;
        return r;
    }

    // Read under the lock: a game that ended a moment ago may have just
    // written a higher score.
    r.before = read(folder);
    if (r.before && *r.before >= score) {
        r.best = *r.before;
        r.kept = true;
    } else if (score >= 0) {
        r.kept = replace(folder, score, r.error);
    }
    ::close(lock);  // releases the lock
    return r;
}

}  // namespace programs::gobbla::best_score
