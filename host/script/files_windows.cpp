#include "host/script/files_windows.h"

#include <string_view>

// After the standard headers: <windows.h> defines macros freely.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace host::script {

namespace {

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

bool startsWith(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::wstring systemPath(const std::string& path) {
    std::wstring w = wide(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    if (startsWith(w, L"\\\\?\\") || startsWith(w, L"\\\\.\\")) return w;
    // The wide call works out a path of any length (the narrow one stops
    // at MAX_PATH).
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return w;  // left to the call that opens it to refuse
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    // A device's name comes back in the device name space: left so.
    if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\\\?\\")) return full;
    if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string deviceNamed(const std::string& path) {
    // The last component, after any folder or drive ("C:nul").
    std::size_t start = path.find_last_of("/\\") + 1;  // npos + 1 is 0
    if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;
    std::string stem = path.substr(start, path.find_first_of(".:", start) - start);
    // Windows drops the spaces at the end of the name before its extension.
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == name) return stem;
    const std::string_view kind = std::string_view(stem).substr(0, 3);
    if (kind != "COM" && kind != "LPT") return {};
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') return stem;
    // COM¹, COM², COM³ (and the LPT's): the superscript digits, which the
    // system takes as the digits themselves.
    if (stem.size() == 5 && stem[3] == '\xC2' && (stem[4] == '\xB9' || stem[4] == '\xB2' || stem[4] == '\xB3'))
        return stem;
    return {};
}

std::string deviceRefusal(const std::string& device) { return "it names the device " + device + ", not a file"; }

std::string reasonFor(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return "Permission denied";
    case ERROR_WRITE_PROTECT: return "Read-only file system";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_DIRECTORY: return "Not a directory";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return "Broken pipe";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    case ERROR_INVALID_HANDLE: return "Bad file descriptor";
    case ERROR_CANT_RESOLVE_FILENAME: return "Too many levels of symbolic links";
    default: break;
    }
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string why = n > 0 ? utf8(std::wstring_view(text, n)) : std::string();
    if (text) ::LocalFree(text);
    // One line, without the system's full stop.
    for (char& c : why)
        if (c == '\r' || c == '\n') c = ' ';
    while (!why.empty() && (why.back() == ' ' || why.back() == '.')) why.pop_back();
    if (why.empty()) why = "Windows error " + std::to_string(error);
    return why;
}

bool isFolder(const std::wstring& systemPath) {
    const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace host::script
