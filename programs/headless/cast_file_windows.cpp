#include "programs/headless/cast_file.h"

#include <cerrno>
#include <cstring>

#include "host/script/files_windows.h"
#include "host/script/standard_streams.h"
#include "host/script/standard_streams_windows.h"

// After the standard headers: <windows.h> defines macros freely.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace programs::headless::cast_file {

// File names are UTF-8 here (the programs' manifest makes it their code
// page), opened by the wide calls at any length (host/script/files_windows.h).

namespace {

std::wstring gTarget;     // where it goes; empty: written straight there
std::wstring gTemporary;  // what is written, beside it
HANDLE gFile = INVALID_HANDLE_VALUE;
DWORD gError = 0;  // the first write that failed: its GetLastError

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle to ask about a file, or a folder, without reading or writing it.
HANDLE lookAt(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isFile(HANDLE file, const std::string& path) {
    const HANDLE other = lookAt(host::script::systemPath(path));
    const bool same = other != INVALID_HANDLE_VALUE && host::script::sameFile(file, other);
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    return same;
}

// Marks the file being written to go when its handle closes (gone), or to
// stay.
bool markGone(bool gone) {
    FILE_DISPOSITION_INFO disposition{gone};
    return ::SetFileInformationByHandle(gFile, FileDispositionInfo, &disposition, sizeof disposition);
}

// Why the existing file at target may not be replaced by the cast; empty
// when it may.
std::string refusal(HANDLE target, DWORD attributes, const std::optional<std::string>& keys) {
    using host::script::standardStreamOn;
    // A file its owner keeps from being written is not replaced either.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return host::script::reasonFor(ERROR_ACCESS_DENIED);
    // Replaced at the end, these would be lost.
    if (keys ? isFile(target, *keys) : standardStreamOn(target, 1) == 0) return "it is the key script's file";
    if (const int s = standardStreamOn(target, 2 | 4); s >= 0)
        return std::string("it is the file ") + host::script::kStandardStreams[s] + " goes to";
    return {};
}

}  // namespace

std::string open(const std::string& path, const std::optional<std::string>& keys) {
    gError = 0;
    // A device's name would write the device (or, in the long form, make a
    // file of that name); a folder is no cast either.
    if (const std::string device = host::script::deviceNamed(path); !device.empty())
        return host::script::deviceRefusal(device);
    const std::wstring target = host::script::systemPath(path);
    if (const DWORD attributes = ::GetFileAttributesW(target.c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::strerror(EISDIR);
        const HANDLE there = lookAt(target);
        if (there == INVALID_HANDLE_VALUE) return host::script::reasonFor(::GetLastError());
        const bool disk = ::GetFileType(there) == FILE_TYPE_DISK;
        const std::string why = disk ? refusal(there, attributes, keys) : std::string();
        ::CloseHandle(there);
        if (!why.empty()) return why;
        if (!disk) {
            // A pipe, a device: nothing there to keep.
            gTarget.clear();
            gFile = ::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
            if (gFile == INVALID_HANDLE_VALUE) return host::script::reasonFor(::GetLastError());
            return {};
        }
    }
    // "folder\.name.PID.part": beside it, on the same volume, so the move
    // replaces the file in one step; the process's own, so that runs at
    // once each write their own.
    gTarget = target;
    const std::size_t slash = target.rfind(L'\\');
    gTemporary = target.substr(0, slash + 1) + L"." + target.substr(slash + 1) + L"." +
                 std::to_wstring(::GetCurrentProcessId()) + L".part";
    gFile = ::CreateFileW(gTemporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (gFile == INVALID_HANDLE_VALUE) {
        const DWORD why = ::GetLastError();
        gTemporary.clear();
        return host::script::reasonFor(why);
    }
    // Gone when its handle closes, however the run ends (a failure, Ctrl-C,
    // the process ended from outside), unless the run has succeeded.
    markGone(true);
    return {};
}

bool write(std::string_view text) {
    while (!text.empty() && gError == 0) {
        DWORD n = 0;
        const DWORD most = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
        if (!::WriteFile(gFile, text.data(), most, &n, nullptr)) gError = ::GetLastError();
        else if (n == 0) gError = ERROR_WRITE_FAULT;
        else text.remove_prefix(n);
    }
    return gError == 0;
}

std::string commit() {
    if (gError == 0 && !gTarget.empty() && (!::FlushFileBuffers(gFile) || !markGone(false))) gError = ::GetLastError();
    if (gError == 0) {
        ::CloseHandle(gFile);
        gFile = INVALID_HANDLE_VALUE;
        if (!gTarget.empty() && !::MoveFileExW(gTemporary.c_str(), gTarget.c_str(), MOVEFILE_REPLACE_EXISTING))
            gError = ::GetLastError();
    }
    if (gError != 0) {
        const std::string why = host::script::reasonFor(gError);
        discard();
        return why;
    }
    gTemporary.clear();
    return {};
}

void discard() {
    // Marked to go, the file goes with its handle.
    if (gFile != INVALID_HANDLE_VALUE) ::CloseHandle(gFile);
    gFile = INVALID_HANDLE_VALUE;
    if (!gTemporary.empty()) ::DeleteFileW(gTemporary.c_str());
    gTemporary.clear();
}

}  // namespace programs::headless::cast_file
