#include "host/script/key_script_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/script/key_script_open.h"
#include "host/text/shown.h"

namespace host::script {

namespace {

// readKeyScript(), where a file that waitsBounded is waited for a bounded
// time between bytes (key_script_open.h).
std::string readScript(const KeyScriptFile& file, const std::string& name, KeyScript& script, std::string& warning) {
    const int fd = file.fd;
    warning.clear();
    KeyScriptReader reader(script.keys);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        if (file.waitsBounded)
            if (const std::string why = awaitKeyScript(file); !why.empty())
                return "cannot read the key script " + name + ": " + why;
        const auto n = ::read(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && file.waitsBounded && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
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
    return readScript(KeyScriptFile{fd, false}, name, script, warning);
}

std::string readKeyScriptFile(const std::string& path, KeyScript& script, std::string& warning) {
    const std::string name = "'" + text::shownForMessage(path) + "'";
    std::string why;
    const KeyScriptFile file = openKeyScript(path, why);
    if (file.fd < 0) return "cannot read the key script " + name + ": " + why;
    const std::string error = readScript(file, name, script, warning);
    ::close(file.fd);
    return error;
}

}  // namespace host::script
