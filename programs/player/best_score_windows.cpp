// The best-score folder's files on Windows, through the Unicode functions
// (any user name in the profile's path opens). Every file is opened without
// following a link (FILE_FLAG_OPEN_REPARSE_POINT) and refused when it is
// one; readers share the file for deletion, so that a writer's move can
// replace it while they read.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <string>

#include "host/text/shown.h"
#include "programs/player/best_score_files.h"
#include "windows/unicode.h"

namespace programs::player::best_score::files {

namespace {

using windows::wide;

HANDLE handleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string failure(const std::string& path) { return path + ": " + windows::errorText(::GetLastError()); }

bool isLinkOrFolder(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return true;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// Like mkdir -p: every missing folder on the way. Folders under the user's
// profile take its protection, which is the user's alone.
std::string makeFolders(const std::string& folder) {
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '\\' && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        if (part.size() <= 3 && part.find(':') != std::string::npos) continue;  // "C:" or "C:\"
        if (part.rfind("\\\\", 0) == 0 && part.find('\\', 2) == std::string::npos) continue;  // "\\server"
        if (!::CreateDirectoryW(wide(part).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            // "\\server\share" cannot be made, only found.
            const DWORD attributes = ::GetFileAttributesW(wide(part).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return failure(part);
        }
    }
    return {};
}

HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return ::CreateFileW(wide(path).c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

Folder::~Folder() {
    if (lock_ != -1) ::CloseHandle(handleOf(lock_));  // releases the lock
}

std::string Folder::open(const std::string& path, bool create) {
    path_ = path;
    if (create)
        if (std::string why = makeFolders(path); !why.empty()) return why;
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure(path);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path + ": not a folder";
    return {};
}

std::optional<std::string> Folder::read(const char* name, std::size_t most, std::string& cannot) const {
    cannot.clear();
    const HANDLE h = openFile(pathOf(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        // Nothing there, or a folder (which opens only for its attributes):
        // no score. Anything else stands there and cannot be read.
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide(pathOf(name)).c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && !folder) {
            ::SetLastError(error);
            cannot = failure(pathOf(name));
        }
        return std::nullopt;
    }
    std::optional<std::string> contents;
    LARGE_INTEGER size{};
    if (!isLinkOrFolder(h) && ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size) &&
        size.QuadPart <= static_cast<LONGLONG>(most)) {
        std::string buffer(most + 1, '\0');
        DWORD got = 0;
        if (!::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            cannot = failure(pathOf(name));
        else if (got <= most)
            contents = buffer.substr(0, got);
    }
    ::CloseHandle(h);
    return contents;
}

std::string Folder::tryLock(const char* name, bool& busy) {
    busy = false;
    if (lock_ == -1) {
        const HANDLE h = openFile(pathOf(name), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
        if (h == INVALID_HANDLE_VALUE) return failure(pathOf(name));
        if (isLinkOrFolder(h) || ::GetFileType(h) != FILE_TYPE_DISK) {
            ::CloseHandle(h);
            return pathOf(name) + ": not a plain file";
        }
        lock_ = reinterpret_cast<std::intptr_t>(h);
    }
    OVERLAPPED at{};
    if (::LockFileEx(handleOf(lock_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return {};
    const DWORD error = ::GetLastError();
    busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    return pathOf(name) + ": " + windows::errorText(error);
}

std::string Folder::replace(const char* name, std::string_view contents) {
    // A name of our own, made here and now: CREATE_NEW never opens what is
    // already there, a link included.
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    const auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned long attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temp = pathOf(name) + "." + std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string((seed + attempt) % 1000000);
        h = openFile(temp, GENERIC_WRITE, 0, CREATE_NEW);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) return failure(temp);
    // Complete and on disk before the move, so that a crash leaves one file
    // or the other.
    std::string error;
    DWORD written = 0;
    if (!::WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) ||
        written != contents.size() || !::FlushFileBuffers(h))
        error = failure(temp);
    ::CloseHandle(h);
    if (error.empty() && !::MoveFileExW(wide(temp).c_str(), wide(pathOf(name)).c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = failure(pathOf(name));
    if (!error.empty()) ::DeleteFileW(wide(temp).c_str());
    return error;
}

std::string Folder::pathOf(const char* name) const { return joined(path_, name); }

std::string joined(const std::string& folder, const char* name) { return folder + "\\" + name; }

std::string shownPath(std::string_view path) {
    // Each name shown as plain text; the separators as they are (a
    // backslash shown doubled would make every path look wrong).
    std::string shown;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find_first_of("\\/", start);
        shown += host::text::shownForMessage(path.substr(start, end - start), kMostShownPath);
        if (end == std::string_view::npos) return shown;
        shown += path[end];
        start = end + 1;
    }
}

}  // namespace programs::player::best_score::files
