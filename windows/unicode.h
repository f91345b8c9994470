// Text between the program, which keeps it in UTF-8, and the Windows
// functions, which take UTF-16: file names, the environment, messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace windows {

// UTF-8 as UTF-16, and back; a byte that is not UTF-8 becomes U+FFFD.
std::wstring wide(std::string_view text);
std::string utf8(std::wstring_view text);

// The system's words for an error code (GetLastError), on one line.
std::string errorText(std::uint32_t code);

}  // namespace windows
