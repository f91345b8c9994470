/*
 * Each conversion runs twice, first to measure and then to fill a string of exactly that size;
 * errorText passes the system's UTF-16 message through utf8.
 */
#include "windows/unicode.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace windows {

std::wstring wide(std::string_view text) {
    // The Windows call treats a length of zero as an error, so empty text never reaches it.
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so no terminator is counted: a surrogate pair, two units,
    // measures 4 bytes.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

std::string errorText(std::uint32_t code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast; inserts such
    // as %1 stay unexpanded, as no arguments are given.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n && text ? utf8(std::wstring_view(text, n)) : std::string();
    // Freed only now, since message holds its own converted copy.
    if (text) ::LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    // A code without a system message still gives text, such as "error 5" for 5.
    if (message.empty()) message = "error " + std::to_string(code);
    return message;
}

}  // namespace windows
