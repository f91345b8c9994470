#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "host/script/key_script_open.h"

namespace host::script {

int openKeyScript(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) why = std::strerror(errno);
    return fd;
}

}  // namespace host::script
