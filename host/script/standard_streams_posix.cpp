#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/script/standard_streams.h"
#include "host/script/standard_streams_posix.h"

namespace host::script {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int standardStreamOn(const struct stat& file, unsigned streams) {
    for (int s = 0; s < 3; ++s) {
        struct stat other;
        if ((streams & (1u << s)) != 0 && ::fstat(s, &other) == 0 && sameFile(file, other)) return s;
    }
    return -1;
}

unsigned keepStandardDescriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed |= 1u << fd;
        // The lowest free number: this one, as the others below are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) ::close(null);
    }
    return closed;
}

}  // namespace host::script
