#include "programs/headless/cast_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/script/standard_streams_posix.h"

namespace programs::headless::cast_file {

namespace {

std::string gPath;   // where it goes; empty: written straight there
int gFd = -1;        // what is written: the file itself, or the one beside it
int gError = 0;      // the first write that failed: its errno

// The file beside the cast's, while it is written; a signal that ends the
// run removes it (unlink is safe in a handler).
char gTemporary[PATH_MAX + 16] = {};
constexpr int kEnding[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGXFSZ};

void onEnding(int sig) {
    if (gTemporary[0] != '\0') ::unlink(gTemporary);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void handleEndings(bool on) {
    for (const int sig : kEnding) {
        struct sigaction now{};
        if (::sigaction(sig, nullptr, &now) != 0) continue;
        // Ignored or handled by whoever started the runner: left so.
        if (on && now.sa_handler == SIG_DFL && (now.sa_flags & SA_SIGINFO) == 0) ::signal(sig, onEnding);
        if (!on && now.sa_handler == onEnding) ::signal(sig, SIG_DFL);
    }
}

void forgetTemporary() {
    handleEndings(false);
    gTemporary[0] = '\0';
}

}  // namespace

std::string open(const std::string& path, const std::optional<std::string>& keys) {
    struct stat target{};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISREG(target.st_mode)) {
        // A file its owner keeps from being written is not replaced either.
        if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
        // Replaced at the end, these would be lost.
        using host::script::standardStreamOn;
        struct stat script{};
        if (keys ? ::stat(keys->c_str(), &script) == 0 && host::script::sameFile(target, script)
                 : standardStreamOn(target, 1) == 0)
            return "it is the key script's file";
        if (const int s = standardStreamOn(target, 2 | 4); s >= 0)
            return std::string("it is the file ") + host::script::kStandardStreams[s] + " goes to";
    }
    if (exists && !S_ISREG(target.st_mode)) {
        // A pipe, a device: nothing there to keep.
        gPath.clear();
        gFd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (gFd < 0) return std::strerror(errno);
        return {};
    }
    // Beside the file itself, through any link, so that the rename
    // replaces the file and keeps the link.
    gPath = path;
    if (exists) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) gPath = resolved;
    }
    // "folder/.name.XXXXXX" (npos + 1 is 0: no folder).
    const std::size_t slash = gPath.rfind('/');
    const std::string temporary = gPath.substr(0, slash + 1) + "." + gPath.substr(slash + 1) + ".XXXXXX";
    if (temporary.size() >= sizeof gTemporary) return std::strerror(ENAMETOOLONG);
    std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
    handleEndings(true);
    gFd = ::mkstemp(gTemporary);
    if (gFd < 0) {
        const int why = errno;
        forgetTemporary();
        return std::strerror(why);
    }
    // As a file made afresh would be, or as the one it replaces is.
    mode_t mode = 0666;
    if (exists) {
        mode = target.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(gFd, mode);
    return {};
}

bool write(std::string_view text) {
    while (!text.empty() && gError == 0) {
        const ssize_t n = ::write(gFd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) gError = n < 0 ? errno : EIO;
        else text.remove_prefix(static_cast<std::size_t>(n));
    }
    return gError == 0;
}

std::string commit() {
    if (gError == 0 && !gPath.empty() && ::fsync(gFd) != 0) gError = errno;
    if (::close(gFd) != 0 && gError == 0) gError = errno;
    gFd = -1;
    if (gError == 0 && !gPath.empty() && ::rename(gTemporary, gPath.c_str()) != 0) gError = errno;
    if (gError != 0) {
        const std::string why = std::strerror(gError);
        discard();
        return why;
    }
    forgetTemporary();
    return {};
}

void discard() {
    if (gFd >= 0) ::close(gFd);
    gFd = -1;
    if (gTemporary[0] != '\0') ::unlink(gTemporary);
    forgetTemporary();
}

}  // namespace programs::headless::cast_file
