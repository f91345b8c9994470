#include "host/script/line_file.h"

// What each system's half shares: the file's record once it is open.

namespace host::script {

std::string LineFile::opened(int fd, bool regular, bool made, const std::string& path) {
    fd_ = fd;
    regular_ = regular;
    made_ = made;
    path_ = path;
    whole_ = 0;
    return {};
}

}  // namespace host::script
