// The functions of console/win32.h as the real ones of Windows, for the game
// on a Windows console (gobbla.exe). Each converts its records field by
// field and passes the call on; what Windows answers is the answer.
//
// The keyboard, pauses and tones are not here: they are the waits', once
// for every console (device/waits.h), on the host the main attaches. Every
// console call holds the console lock (windows/console_lock.h), so that a
// console event's handler on another thread can give the console back with
// nothing drawn after it.
//
// Characters: the console layer writes code page 437 bytes. They go out as
// Unicode through WriteConsoleW, so every byte shows its code page 437
// glyph on any console and in any font (the narrow WriteConsoleA shows 0x01
// and 0x02, the player and the ghosts, as control characters or blanks on
// some consoles). Under processed output the bytes that act (CR, LF, BS,
// TAB, BEL) stay controls.
//
// <windows.h> defines many of the names win32.h declares as constants
// (TRUE, SW_SHOW, STD_OUTPUT_HANDLE, ...) as macros; they are undefined
// before win32.h is read, and the Windows values are the same numbers.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <string>

#undef FALSE
#undef TRUE
// STD_INPUT_HANDLE is kept: the boundary does not declare it.
#undef STD_OUTPUT_HANDLE
#undef INVALID_HANDLE_VALUE
#undef ENABLE_PROCESSED_OUTPUT
#undef ENABLE_WRAP_AT_EOL_OUTPUT
#undef CONSOLE_FULLSCREEN_MODE
#undef CONSOLE_WINDOWED_MODE
#undef CONSOLE_FULLSCREEN
#undef SW_HIDE
#undef SW_SHOWNORMAL
#undef SW_MAXIMIZE
#undef SW_SHOW
#undef SW_MINIMIZE
#undef SWP_NOSIZE
#undef SWP_NOMOVE
#undef SWP_NOZORDER
#undef SWP_NOACTIVATE
#undef SWP_NOOWNERZORDER

#include "device/cp437.h"
#include "console/win32.h"
#include "windows/binding.h"
#include "windows/console_lock.h"

namespace ic::win32 {
namespace {

static_assert(sizeof(BOOL) == sizeof(::BOOL) && sizeof(DWORD) == sizeof(::DWORD) &&
              sizeof(WORD) == sizeof(::WORD) && sizeof(SHORT) == sizeof(::SHORT) &&
              sizeof(LONG) == sizeof(::LONG));
static_assert(sizeof(COORD) == sizeof(::COORD) && sizeof(void*) == 8,
              "the looked-up SetConsoleDisplayMode is called through the boundary's types");

::HANDLE native(HANDLE h) { return reinterpret_cast<::HANDLE>(h); }
::HWND native(HWND h) { return reinterpret_cast<::HWND>(h); }
::COORD native(COORD c) { return ::COORD{c.X, c.Y}; }
COORD ours(::COORD c) { return COORD{c.X, c.Y}; }

// The character a code page 437 byte shows as; the bytes that act under
// processed output stay themselves.
wchar_t shown(unsigned char byte, bool processed) {
    if (processed) {
        switch (byte) {
        case '\r':
        case '\n':
        case '\b':
        case '\t':
        case '\a':
            return static_cast<wchar_t>(byte);
        default:
            break;
        }
    }
    return static_cast<wchar_t>(device::cp437Shown(byte));
}

// The lock of every console call.
using Locked = windows::ConsoleLock;

bool gWholeWindows = false;
windows::WindowSize gWanted;

}  // namespace

HANDLE GetStdHandle(DWORD nStdHandle) {
    const Locked locked;
    ::HANDLE h = ::GetStdHandle(nStdHandle);
    // Windows tells a failure by the value -1; this boundary by null.
    if (h == reinterpret_cast<::HANDLE>(static_cast<LONG_PTR>(-1))) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(h);
}

HWND GetConsoleWindow() {
    const Locked locked;
    return reinterpret_cast<HWND>(::GetConsoleWindow());
}

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo) {
    const Locked locked;
    ::CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!lpInfo || !::GetConsoleScreenBufferInfo(native(hConsoleOutput), &info)) return FALSE;
    lpInfo->dwSize = ours(info.dwSize);
    lpInfo->dwCursorPosition = ours(info.dwCursorPosition);
    lpInfo->wAttributes = info.wAttributes;
    lpInfo->srWindow = SMALL_RECT{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                                  info.srWindow.Bottom};
    lpInfo->dwMaximumWindowSize = ours(info.dwMaximumWindowSize);
    return TRUE;
}

BOOL SetConsoleScreenBufferSize(HANDLE hConsoleOutput, COORD dwSize) {
    const Locked locked;
    return ::SetConsoleScreenBufferSize(native(hConsoleOutput), native(dwSize));
}

BOOL SetConsoleWindowInfo(HANDLE hConsoleOutput, BOOL bAbsolute, const SMALL_RECT* lpConsoleWindow) {
    const Locked locked;
    if (!lpConsoleWindow) return FALSE;
    const ::SMALL_RECT r{lpConsoleWindow->Left, lpConsoleWindow->Top, lpConsoleWindow->Right,
                         lpConsoleWindow->Bottom};
    // The console layer's windows start at the top left corner; the one it
    // shrinks to on the way to another size (a single cell) is no window
    // the game wants.
    if (gWholeWindows && bAbsolute && r.Left == 0 && r.Top == 0)
        gWanted = windows::WindowSize{r.Right + 1, r.Bottom + 1};
    return ::SetConsoleWindowInfo(native(hConsoleOutput), bAbsolute, &r);
}

COORD GetLargestConsoleWindowSize(HANDLE hConsoleOutput) {
    const Locked locked;
    if (gWholeWindows) return COORD{SHRT_MAX, SHRT_MAX};
    return ours(::GetLargestConsoleWindowSize(native(hConsoleOutput)));
}

BOOL SetConsoleTextAttribute(HANDLE hConsoleOutput, WORD wAttributes) {
    const Locked locked;
    return ::SetConsoleTextAttribute(native(hConsoleOutput), wAttributes);
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    const Locked locked;
    return ::SetConsoleCursorPosition(native(hConsoleOutput), native(dwCursorPosition));
}

BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpConsoleCursorInfo) {
    const Locked locked;
    ::CONSOLE_CURSOR_INFO info{};
    if (!lpConsoleCursorInfo || !::GetConsoleCursorInfo(native(hConsoleOutput), &info)) return FALSE;
    lpConsoleCursorInfo->dwSize = info.dwSize;
    lpConsoleCursorInfo->bVisible = info.bVisible;
    return TRUE;
}

BOOL SetConsoleCursorInfo(HANDLE hConsoleOutput, const CONSOLE_CURSOR_INFO* lpConsoleCursorInfo) {
    const Locked locked;
    if (!lpConsoleCursorInfo) return FALSE;
    const ::CONSOLE_CURSOR_INFO info{lpConsoleCursorInfo->dwSize, lpConsoleCursorInfo->bVisible};
    return ::SetConsoleCursorInfo(native(hConsoleOutput), &info);
}

BOOL SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode) {
    const Locked locked;
    return ::SetConsoleMode(native(hConsoleHandle), dwMode);
}

BOOL GetConsoleDisplayMode(DWORD* lpModeFlags) {
    const Locked locked;
    ::DWORD flags = 0;
    if (!lpModeFlags || !::GetConsoleDisplayMode(&flags)) return FALSE;
    *lpModeFlags = flags;
    return TRUE;
}

BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    const Locked locked;
    // Windows needs somewhere to count into.
    ::DWORD done = 0;
    const ::BOOL ok = ::FillConsoleOutputAttribute(native(hConsoleOutput), wAttribute, nLength,
                                                   native(dwWriteCoord), &done);
    if (lpNumberOfAttrsWritten) *lpNumberOfAttrsWritten = done;
    return ok;
}

BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, CHAR cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    const Locked locked;
    // As Unicode, like every character written: a fill shows the same glyph
    // as the byte written at the cursor would.
    ::DWORD done = 0;
    const ::BOOL ok = ::FillConsoleOutputCharacterW(
        native(hConsoleOutput), shown(static_cast<unsigned char>(cCharacter), false), nLength,
        native(dwWriteCoord), &done);
    if (lpNumberOfCharsWritten) *lpNumberOfCharsWritten = done;
    return ok;
}

BOOL WriteConsoleA(HANDLE hConsoleOutput, const void* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved) {
    const Locked locked;
    (void)lpReserved;
    if (lpNumberOfCharsWritten) *lpNumberOfCharsWritten = 0;
    if (!lpBuffer) return FALSE;
    ::HANDLE out = native(hConsoleOutput);
    ::DWORD mode = 0;
    const bool processed = ::GetConsoleMode(out, &mode) && (mode & 0x1) != 0;

    // In pieces of a fixed size: no allocation, and the console sees whole
    // pieces (the game's writes are a few dozen bytes at most).
    const auto* bytes = static_cast<const unsigned char*>(lpBuffer);
    wchar_t wide[256];
    DWORD total = 0;
    while (total < nNumberOfCharsToWrite) {
        DWORD n = 0;
        while (n < sizeof wide / sizeof wide[0] && total + n < nNumberOfCharsToWrite) {
            wide[n] = shown(bytes[total + n], processed);
            ++n;
        }
        ::DWORD written = 0;
        if (!::WriteConsoleW(out, wide, n, &written, nullptr)) {
            if (lpNumberOfCharsWritten) *lpNumberOfCharsWritten = total;
            return FALSE;
        }
        total += n;
    }
    if (lpNumberOfCharsWritten) *lpNumberOfCharsWritten = total;
    return TRUE;
}

DWORD GetConsoleTitleA(CHAR* lpConsoleTitle, DWORD nSize) {
    const Locked locked;
    return ::GetConsoleTitleA(lpConsoleTitle, nSize);
}

BOOL SetConsoleTitleA(const CHAR* lpConsoleTitle) {
    const Locked locked;
    if (!lpConsoleTitle) return FALSE;
    // Code page 437 bytes, as every character the console layer writes;
    // the program's own code page (UTF-8) would read its letters wrong.
    std::wstring title;
    for (const CHAR* c = lpConsoleTitle; *c; ++c) title += shown(static_cast<unsigned char>(*c), false);
    return ::SetConsoleTitleW(title.c_str());
}

HMODULE GetModuleHandleA(const CHAR* lpModuleName) {
    return reinterpret_cast<HMODULE>(::GetModuleHandleA(lpModuleName));
}

FARPROC GetProcAddress(HMODULE hModule, const CHAR* lpProcName) {
    // The entry keeps its real type; the caller converts it to the one it
    // names (SetConsoleDisplayModeFn for "SetConsoleDisplayMode"). That call
    // is sound on x86-64, where Windows has a single calling convention and
    // the boundary's COORD has the layout of Windows' own.
    return reinterpret_cast<FARPROC>(
        reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<::HMODULE>(hModule), lpProcName)));
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    const Locked locked;
    return ::ShowWindow(native(hWnd), nCmdShow);
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    const Locked locked;
    return ::SetWindowPos(native(hWnd), native(hWndInsertAfter), X, Y, cx, cy, uFlags);
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
    const Locked locked;
    ::RECT r{};
    if (!lpRect || !::GetWindowRect(native(hWnd), &r)) return FALSE;
    *lpRect = RECT{r.left, r.top, r.right, r.bottom};
    return TRUE;
}

int rand() { return std::rand(); }

}  // namespace ic::win32

namespace windows {

void keepWholeWindows() { ic::win32::gWholeWindows = true; }

const WindowSize& wantedWindow() { return ic::win32::gWanted; }

}  // namespace windows
