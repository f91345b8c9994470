#include "host/script/key_script_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/script/key_script_open.h"
#include "host/text/shown.h"

namespace host::script {

std::string readKeyScript(int fd, const std::string& name, KeyScript& script, std::string& warning) {
    warning.clear();
    KeyScriptReader reader(script.keys);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const auto n = ::read(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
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

std::string readKeyScriptFile(const std::string& path, KeyScript& script, std::string& warning) {
    const std::string name = "'" + text::shownForMessage(path) + "'";
    std::string why;
    const int fd = openKeyScript(path, why);
    if (fd < 0) return "cannot read the key script " + name + ": " + why;
    const std::string error = readKeyScript(fd, name, script, warning);
    ::close(fd);
    return error;
}

}  // namespace host::script
