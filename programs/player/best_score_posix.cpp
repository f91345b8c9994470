// The best-score folder's files on a POSIX system: everything is done
// relative to the folder opened once and checked, so that no link planted
// on the way after the check can turn a write elsewhere.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/text/shown.h"
#include "programs/player/best_score_files.h"

namespace programs::player::best_score::files {

namespace {

int fdOf(std::intptr_t h) { return static_cast<int>(h); }

std::string failure(const std::string& path) { return path + ": " + std::strerror(errno); }

int openRetrying(int at, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::openat(at, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Like mkdir -p: every missing folder on the way, each private to the user.
std::string makeFolders(const std::string& folder) {
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return failure(part);
    }
    return {};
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

}  // namespace

Folder::~Folder() {
    if (lock_ >= 0) ::close(fdOf(lock_));  // releases the lock
    if (folder_ >= 0) ::close(fdOf(folder_));
}

std::string Folder::open(const std::string& path, bool create) {
    path_ = path;
    if (create)
        if (std::string why = makeFolders(path); !why.empty()) return why;
    // Links on the way are followed: where they lead is checked instead.
    const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failure(path);
    folder_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failure(path);
    if (st.st_uid != ::geteuid()) return path + ": the folder is not the user's own";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + ": others may write to the folder";
    return {};
}

std::optional<std::string> Folder::read(const char* name, std::size_t most, std::string& cannot) const {
    cannot.clear();
    // Non-blocking, so that a FIFO in the file's place cannot hold us up.
    const int fd = openRetrying(fdOf(folder_), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Nothing there, or a link (never followed): no score. Anything
        // else stands there and cannot be read.
        if (errno != ENOENT && errno != ELOOP) cannot = failure(pathOf(name));
        return std::nullopt;
    }
    std::optional<std::string> contents;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(most)) {
        std::string buffer(most + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                cannot = failure(pathOf(name));
                got = buffer.size();  // unreadable: no contents
                break;
            }
            if (n == 0 || (got += static_cast<std::size_t>(n)) == buffer.size()) break;
        }
        // A file that grew while it was read is not whole.
        if (got <= most) contents = buffer.substr(0, got);
    }
    ::close(fd);
    return contents;
}

std::string Folder::tryLock(const char* name, bool& busy) {
    busy = false;
    if (lock_ < 0) {
        // Never through a link: a planted one is refused (ELOOP), not
        // followed to create or lock the file it names.
        const int fd = openRetrying(fdOf(folder_), name,
                                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) return failure(pathOf(name));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return pathOf(name) + ": not a plain file";
        }
        lock_ = fd;
    }
    int locked;
    do locked = ::flock(fdOf(lock_), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return {};
    busy = errno == EWOULDBLOCK;
    return failure(pathOf(name));
}

std::string Folder::replace(const char* name, std::string_view contents) {
    const int dir = fdOf(folder_);
    // A name of our own, made here and now: O_EXCL never opens what is
    // already there, a link included.
    std::string temp;
    int fd = -1;
    const auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned long attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = std::string(name) + "." + std::to_string(::getpid()) + "-" + std::to_string((seed + attempt) % 1000000);
        fd = openRetrying(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failure(pathOf(temp.c_str()));
    // Complete and on disk before the rename, so that a crash leaves one
    // file or the other.
    std::string error;
    if (!writeAll(fd, contents.data(), contents.size()) || ::fsync(fd) != 0) error = failure(pathOf(temp.c_str()));
    if (::close(fd) != 0 && error.empty()) error = failure(pathOf(temp.c_str()));
    if (error.empty() && ::renameat(dir, temp.c_str(), dir, name) != 0) error = failure(pathOf(name));
    if (!error.empty()) {
        ::unlinkat(dir, temp.c_str(), 0);
        return error;
    }
    ::fsync(dir);  // the rename itself on disk too
    return {};
}

std::string Folder::pathOf(const char* name) const { return joined(path_, name); }

std::string joined(const std::string& folder, const char* name) { return folder + "/" + name; }

std::string shownPath(std::string_view path) { return host::text::shownForMessage(path, kMostShownPath); }

}  // namespace programs::player::best_score::files
