#include "programs/headless/cast_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// After the standard headers: <windows.h> defines macros freely.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace programs::headless::cast_file {

// File names are UTF-8 here: the programs' manifest makes it their code
// page, so the C runtime's narrow calls take any name.

namespace {

std::string gPath;       // where it goes
std::string gTemporary;  // what is written, beside it
std::FILE* gFile = nullptr;
int gError = 0;

}  // namespace

std::string open(const std::string& path, const std::optional<std::string>&) {
    gPath = path;
    // "folder\.name.part": beside it, on the same volume, so the move
    // replaces the file in one step.
    const std::size_t slash = path.find_last_of("/\\");
    gTemporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".part";
    gFile = std::fopen(gTemporary.c_str(), "wb");
    if (!gFile) return std::strerror(errno);
    return {};
}

bool write(std::string_view text) {
    if (gError == 0 && std::fwrite(text.data(), 1, text.size(), gFile) != text.size()) gError = errno ? errno : EIO;
    return gError == 0;
}

std::string commit() {
    if (std::fclose(gFile) != 0 && gError == 0) gError = errno ? errno : EIO;
    gFile = nullptr;
    if (gError == 0 && !MoveFileExA(gTemporary.c_str(), gPath.c_str(), MOVEFILE_REPLACE_EXISTING)) gError = EACCES;
    if (gError != 0) {
        const std::string why = std::strerror(gError);
        discard();
        return why;
    }
    return {};
}

void discard() {
    if (gFile) std::fclose(gFile);
    gFile = nullptr;
    if (!gTemporary.empty()) std::remove(gTemporary.c_str());
    gTemporary.clear();
}

}  // namespace programs::headless::cast_file
