#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "host/script/files_windows.h"
#include "host/script/line_file.h"
#include "host/script/standard_streams.h"
#include "host/script/standard_streams_windows.h"

// After the standard headers: <windows.h> defines macros freely.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The file is opened by the wide call, at any length, and written through
// the C runtime's descriptor on its handle: no signal tells a writer of a
// full disk or a pipe whose reader has gone; the write fails, and says why.

namespace host::script {

std::string LineFile::open(const std::string& path) {
    close(false);
    // A device's name would open the device; in the long form below, it
    // would make a file of that name, which most programs cannot remove.
    if (const std::string device = deviceNamed(path); !device.empty()) return deviceRefusal(device);
    const std::wstring name = systemPath(path);
    if (isFolder(name)) return std::strerror(EISDIR);
    // DELETE as well, so that a file made here can be removed by its handle,
    // whatever has taken its name since.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, kShare, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    bool made = h != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // A file one may write but not remove: it is there, and stays.
        h = ::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        // None there, or none to write: the first refusal says why.
        if (h == INVALID_HANDLE_VALUE) return reasonFor(ERROR_ACCESS_DENIED);
        made = false;
    }
    if (h == INVALID_HANDLE_VALUE) return reasonFor(::GetLastError());
    if (const int s = standardStreamOn(h); s >= 0) {
        ::CloseHandle(h);
        return std::string("it is the file ") + kStandardStreams[s] + " uses";
    }
    const bool regular = ::GetFileType(h) == FILE_TYPE_DISK;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const std::string why = std::strerror(errno);
        if (made) {
            FILE_DISPOSITION_INFO gone{TRUE};
            ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
        }
        ::CloseHandle(h);
        return why;
    }
    return opened(fd, regular, made, path);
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
        // With whole_ at 10 and 4 bytes of a 6-byte line written, the file is cut back to 10.
        if (done > 0 && regular_ && ::_chsize_s(fd_, static_cast<long long>(whole_)) == 0)
            ::_lseeki64(fd_, static_cast<long long>(whole_), SEEK_SET);
        return std::strerror(why);
    }
    whole_ += line.size();
    return {};
}

void LineFile::close(bool removeIfMade) {
    if (fd_ < 0) return;
    if (removeIfMade && made_) {
        // Only the file this open made, by its handle: should another have
        // taken its name, that one stays.
        FILE_DISPOSITION_INFO gone{TRUE};
        ::SetFileInformationByHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), FileDispositionInfo, &gone,
                                     sizeof gone);
    }
    ::_close(fd_);
    fd_ = -1;
}

}  // namespace host::script
