// The one boundary under the console layer: the Windows console and window
// functions, the C runtime's keyboard functions and the system's tone and
// pause, declared with their Windows names, parameter lists and records.
// ic::Console, the output stream and the platform services are written
// against these names alone.
//
// Which definitions a program gets is chosen when it is linked:
// - device/console_device.cpp defines them on the console model in memory,
//   for the terminal and headless programs on any platform; its keys, time,
//   tones and showing come from the host the program's main attaches;
// - the Windows binding (windows/) defines them as calls of the real ones.
//
// Each function answers as its Windows namesake does: BOOL non-zero for
// success, and a refused call leaves the console as it was.
#pragma once

#include <cstdint>

namespace ic::win32 {

// ---- Types, sized as on Windows ----
using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using CHAR = char;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// A console screen buffer or input; a window; a loaded module. Opaque.
struct Object;
using HANDLE = Object*;
struct Window;
using HWND = Window*;
struct Module;
using HMODULE = Module*;
using FARPROC = void (*)();

struct COORD {
    SHORT X = 0;
    SHORT Y = 0;
};

// Inclusive cell rectangle.
struct SMALL_RECT {
    SHORT Left = 0;
    SHORT Top = 0;
    SHORT Right = 0;
    SHORT Bottom = 0;
};

// Pixel rectangle of a window on the desktop.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;               // buffer width and height
    COORD dwCursorPosition;
    WORD wAttributes = 0;       // the current attribute
    SMALL_RECT srWindow;        // the window, in buffer cells
    COORD dwMaximumWindowSize;  // largest window for this buffer
};

struct CONSOLE_CURSOR_INFO {
    DWORD dwSize = 0;           // 1 to 100, percent of the cell
    BOOL bVisible = FALSE;
};

// ---- Constants ----
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr HANDLE INVALID_HANDLE_VALUE = nullptr;

// Output modes.
inline constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x1;
inline constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x2;

// Display modes: set with SetConsoleDisplayMode, read as flags.
inline constexpr DWORD CONSOLE_FULLSCREEN_MODE = 1;
inline constexpr DWORD CONSOLE_WINDOWED_MODE = 2;
inline constexpr DWORD CONSOLE_FULLSCREEN = 1;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// ---- kernel32: the console ----
HANDLE GetStdHandle(DWORD nStdHandle);
HWND GetConsoleWindow();

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo);
BOOL SetConsoleScreenBufferSize(HANDLE hConsoleOutput, COORD dwSize);
BOOL SetConsoleWindowInfo(HANDLE hConsoleOutput, BOOL bAbsolute, const SMALL_RECT* lpConsoleWindow);
COORD GetLargestConsoleWindowSize(HANDLE hConsoleOutput);

BOOL SetConsoleTextAttribute(HANDLE hConsoleOutput, WORD wAttributes);
BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition);
BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpConsoleCursorInfo);
BOOL SetConsoleCursorInfo(HANDLE hConsoleOutput, const CONSOLE_CURSOR_INFO* lpConsoleCursorInfo);
BOOL SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode);
BOOL GetConsoleDisplayMode(DWORD* lpModeFlags);

BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten);
BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, CHAR cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten);

// Characters at the cursor in the current attribute, as the output mode
// says; the bytes are code page 437.
BOOL WriteConsoleA(HANDLE hConsoleOutput, const void* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved);

DWORD GetConsoleTitleA(CHAR* lpConsoleTitle, DWORD nSize);
BOOL SetConsoleTitleA(const CHAR* lpConsoleTitle);

// Looked up at run time by name ("SetConsoleDisplayMode" in "kernel32.dll"):
// not every system has it.
using SetConsoleDisplayModeFn = BOOL (*)(HANDLE hConsoleOutput, DWORD dwFlags,
                                         COORD* lpNewScreenBufferDimensions);
HMODULE GetModuleHandleA(const CHAR* lpModuleName);
FARPROC GetProcAddress(HMODULE hModule, const CHAR* lpProcName);

// ---- user32: the console's window on the desktop ----
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL GetWindowRect(HWND hWnd, RECT* lpRect);

// ---- kernel32: tones and pauses; both return when they are over ----
BOOL Beep(DWORD dwFreq, DWORD dwDuration);
void Sleep(DWORD dwMilliseconds);

// ---- The C runtime: the console keyboard ----
// Non-zero while a key byte waits; never blocks, consumes nothing.
int _kbhit();
// Waits for one key byte and returns it; _getche also echoes it.
int _getch();
int _getche();
// The next number, 0 to 32767, of the runtime's generator; never seeded, so
// every run draws the same sequence.
int rand();

}  // namespace ic::win32
