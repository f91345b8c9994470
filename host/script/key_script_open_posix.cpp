#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/script/key_script_open.h"

namespace host::script {

namespace {

// How long a named pipe (or a device) may give nothing before its script is
// refused.
constexpr int kIdleSeconds = 5;

}  // namespace

KeyScriptFile openKeyScript(const std::string& path, std::string& why) {
    KeyScriptFile file;
#ifdef __EMSCRIPTEN__
    // Node's files cannot be polled: a FIFO there waits for its writer, as
    // standard input does.
    file.fd = ::open(path.c_str(), O_RDONLY);
#else
    // Non-blocking: a FIFO with no writer yet opens at once, and anything
    // but a regular file is waited for a bounded time only.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd >= 0) {
        struct stat st {};
        file.waitsBounded = ::fstat(file.fd, &st) == 0 && !S_ISREG(st.st_mode);
        if (!file.waitsBounded) ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    }
#endif
    if (file.fd < 0) why = std::strerror(errno);
    return file;
}

std::string awaitKeyScript(const KeyScriptFile& file) {
    // Asked before each read: a FIFO no writer has opened yet reads as its
    // end, but waits here until one comes (and goes).
    pollfd p{file.fd, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, kIdleSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return "nothing came for " + std::to_string(kIdleSeconds) + " seconds";
    return {};
}

}  // namespace host::script
