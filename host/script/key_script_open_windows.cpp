#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "host/script/files_windows.h"
#include "host/script/key_script_open.h"

// After the standard headers: <windows.h> defines macros freely.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace host::script {

KeyScriptFile openKeyScript(const std::string& path, std::string& why) {
    // A device's name would read the device (AUX waits for ever, NUL is
    // empty); a folder cannot be opened as a file.
    if (const std::string device = deviceNamed(path); !device.empty()) {
        why = deviceRefusal(device);
        return {};
    }
    const std::wstring name = systemPath(path);
    if (isFolder(name)) {
        why = std::strerror(EISDIR);
        return {};
    }
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = reasonFor(::GetLastError());
        return {};
    }
    // Bytes as they are, as on every system: no CR taken away, no end at ^Z.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        why = std::strerror(errno);
        ::CloseHandle(h);
    }
    return KeyScriptFile{fd, false};
}

// Device names are refused and only disk files are read: nothing to wait for.
std::string awaitKeyScript(const KeyScriptFile&) { return {}; }

}  // namespace host::script
