#include "host/script/key_script_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <poll.h>
#include <sys/stat.h>
#define GOBBLA_KEYS_WAIT_BOUNDED 1
#endif

#include "host/text/shown.h"

namespace host::script {

namespace {

#ifdef GOBBLA_KEYS_WAIT_BOUNDED
// How long a named pipe (or a device) may give nothing before its script is
// refused: a writer that stays idle must not hold the program for good.
constexpr int kIdleSeconds = 5;
#endif

// readKeyScript(), where a descriptor opened non-blocking is waited for
// kIdleSeconds at most between bytes.
std::string readScript(int fd, bool bounded, const std::string& name, KeyScript& script, std::string& warning) {
    warning.clear();
    KeyScriptReader reader(script.keys);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
#ifdef GOBBLA_KEYS_WAIT_BOUNDED
        // Asked before each read: a FIFO no writer has opened yet reads as
        // its end, but waits here until one comes (and goes).
        if (bounded) {
            pollfd p{fd, POLLIN, 0};
            int ready;
            do ready = ::poll(&p, 1, kIdleSeconds * 1000);
            while (ready < 0 && errno == EINTR);
            if (ready == 0)
                return "cannot read the key script " + name + ": nothing came for " + std::to_string(kIdleSeconds) +
                       " seconds";
        }
#endif
        const auto n = ::read(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
#ifdef GOBBLA_KEYS_WAIT_BOUNDED
        if (n < 0 && bounded && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
#else
        (void)bounded;
#endif
        if (n < 0) return "cannot read the key script " + name + ": " + std::strerror(errno);
        if (n == 0) break;
        if (!reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return "the key script " + name + ", " + reader.error();
    }
    if (!reader.finish()) return "the key script " + name + ", " + reader.error();
    script.end = reader.end();
    if (!reader.warning().empty()) warning = "the key script " + name + ", " + reader.warning();
    return {};
}

}  // namespace

std::string readKeyScript(int fd, const std::string& name, KeyScript& script, std::string& warning) {
    return readScript(fd, false, name, script, warning);
}

std::string readKeyScriptFile(const std::string& path, KeyScript& script, std::string& warning) {
    const std::string name = "'" + text::shownForMessage(path) + "'";
#ifdef GOBBLA_KEYS_WAIT_BOUNDED
    // Non-blocking: a FIFO with no writer yet opens at once, and anything
    // but a regular file is waited for a bounded time only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot read the key script " + name + ": " + std::strerror(errno);
    struct stat st {};
    const bool bounded = ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
    if (!bounded) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#else
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return "cannot read the key script " + name + ": " + std::strerror(errno);
    const bool bounded = false;
#endif
    const std::string error = readScript(fd, bounded, name, script, warning);
    ::close(fd);
    return error;
}

}  // namespace host::script
