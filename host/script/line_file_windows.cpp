#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/script/line_file.h"

// The C runtime's files: no signal tells a writer of a full disk or a pipe
// whose reader has gone; the write fails, and says why.

namespace host::script {

std::string LineFile::open(const std::string& path) {
    close(false);
    const bool existed = ::_access(path.c_str(), 0) == 0;
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return std::strerror(errno);
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0) {
        const std::string why = std::strerror(errno);
        ::_close(fd);
        return why;
    }
    return opened(fd, (st.st_mode & _S_IFMT) == _S_IFREG, !existed, path);
}

std::string LineFile::empty() {
    if (fd_ < 0) return std::strerror(EBADF);
    if (regular_) {
        if (const errno_t e = ::_chsize_s(fd_, 0); e != 0) return std::strerror(e);
        if (::_lseeki64(fd_, 0, SEEK_SET) != 0) return std::strerror(errno);
    }
    whole_ = 0;
    return {};
}

std::string LineFile::append(std::string_view line) {
    if (fd_ < 0) return std::strerror(EBADF);
    std::size_t done = 0;
    while (done < line.size()) {
        const int n = ::_write(fd_, line.data() + done, static_cast<unsigned>(line.size() - done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        const int why = n < 0 ? errno : EIO;
        if (done > 0 && regular_ && ::_chsize_s(fd_, static_cast<long long>(whole_)) == 0)
            ::_lseeki64(fd_, static_cast<long long>(whole_), SEEK_SET);
        return std::strerror(why);
    }
    whole_ += line.size();
    return {};
}

void LineFile::close(bool removeIfMade) {
    if (fd_ < 0) return;
    ::_close(fd_);
    fd_ = -1;
    if (removeIfMade && made_) ::_unlink(path_.c_str());
}

}  // namespace host::script
