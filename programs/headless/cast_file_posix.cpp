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

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The process's umask, as node keeps it: the runner's C library has one of
// its own (0777, which would make every cast mode 000).
EM_JS(int, processUmask, (), { return process.umask(); });
#endif

namespace programs::headless::cast_file {

namespace {

std::string gPath;   // where it goes; empty: written straight there
int gFd = -1;        // what is written: the file itself, or the one beside it
int gError = 0;      // the first write that failed: its errno
#ifdef __EMSCRIPTEN__
bool gHolding = false;  // the cast is held in gHeld until commit()
mode_t gMode = 0;       // the mode the file beside is given then
#endif

// The file beside the cast's, while it is written; a signal that ends the
// run removes it (unlink is safe in a handler).
char gTemporary[PATH_MAX + 16] = {};

#ifdef __EMSCRIPTEN__
// In node no handler runs while the runner's code does (a signal's event
// waits for the event loop, which the run never gives back), so the cast
// is kept here and the file beside made only once the run has succeeded:
// a signal during the run leaves nothing.
std::string gHeld;
#endif

// Every signal whose default action ends the process.
constexpr int kEnding[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

void onEnding(int sig) {
    if (gTemporary[0] != '\0') ::unlink(gTemporary);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void handleOne(int sig, bool on) {
    struct sigaction now{};
    if (::sigaction(sig, nullptr, &now) != 0) return;
    // Ignored or handled by whoever started the runner: left so.
    if (on && now.sa_handler == SIG_DFL && (now.sa_flags & SA_SIGINFO) == 0) ::signal(sig, onEnding);
    if (!on && now.sa_handler == onEnding) ::signal(sig, SIG_DFL);
}

void handleEndings(bool on) {
    for (const int sig : kEnding) handleOne(sig, on);
#if defined(SIGRTMIN) && !defined(__EMSCRIPTEN__)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handleOne(sig, on);
#endif
}

// Makes the file beside the cast's, named in gTemporary, with the mode
// given, and opens it in gFd. Returns 0, or why not (an errno).
int makeTemporary(mode_t mode) {
    handleEndings(true);
    gFd = ::mkstemp(gTemporary);
    if (gFd < 0) return errno;
#ifdef __EMSCRIPTEN__
    // Node's descriptors are not the runner's: fchmod would reach another
    // file. The name is the one just made.
    ::chmod(gTemporary, mode);
#else
    ::fchmod(gFd, mode);
#endif
    return 0;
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
    if (exists && (S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode)))
        // Nothing a cast could be moved into, and a reader that could stall
        // the run or see only part of it: refused before the run.
        return "it is a pipe, and a cast needs a regular file";
    if (exists && !S_ISREG(target.st_mode)) {
        // A device: nothing there to keep.
        gPath.clear();
        gFd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (gFd < 0) return std::strerror(errno);
        if (::isatty(gFd)) {
            // The cast's lines would be drawn over whatever the terminal shows.
            ::close(gFd);
            gFd = -1;
            return "it is a terminal";
        }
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
    // As a file made afresh would be (0666 less the umask), or as the one
    // it replaces is.
    mode_t mode = 0666;
    if (exists) {
        mode = target.st_mode & 07777;
    } else {
#ifdef __EMSCRIPTEN__
        const mode_t mask = static_cast<mode_t>(processUmask());
#else
        const mode_t mask = ::umask(0);
        ::umask(mask);
#endif
        mode &= ~mask;
    }
#ifdef __EMSCRIPTEN__
    gMode = mode;
    gHeld.clear();
    // That the folder takes a file is learnt now, before the run.
    const std::string folder = slash == std::string::npos ? "." : gPath.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK) != 0) return std::strerror(errno);
    gHolding = true;
#else
    if (const int why = makeTemporary(mode); why != 0) {
        forgetTemporary();
        return std::strerror(why);
    }
#endif
    return {};
}

bool write(std::string_view text) {
#ifdef __EMSCRIPTEN__
    if (gHolding) {
        gHeld.append(text);
        return true;
    }
#endif
    while (!text.empty() && gError == 0) {
        const ssize_t n = ::write(gFd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) gError = n < 0 ? errno : EIO;
        else text.remove_prefix(static_cast<std::size_t>(n));
    }
    return gError == 0;
}

std::string commit() {
#ifdef __EMSCRIPTEN__
    if (gHolding) {
        gHolding = false;
        if (const int why = makeTemporary(gMode); why != 0) {
            forgetTemporary();
            return std::strerror(why);
        }
        write(gHeld);
        gHeld.clear();
    }
#endif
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
#ifdef __EMSCRIPTEN__
    gHolding = false;
    gHeld.clear();
#endif
    if (gFd >= 0) ::close(gFd);
    gFd = -1;
    if (gTemporary[0] != '\0') ::unlink(gTemporary);
    forgetTemporary();
}

}  // namespace programs::headless::cast_file
