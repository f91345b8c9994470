// The Windows console functions on the console model. Handles are the
// addresses of the few objects a console program has (its standard output,
// its window, the one system module it looks into), so a wrong handle is
// refused as Windows refuses it. The calls that wait are the waits'
// (device/waits.h), which show the model to the host first: the device
// hands it over when it makes it.
#include "device/console_device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "console/win32.h"
#include "device/waits.h"

namespace ic::win32 {

struct Object {};
struct Window {};
struct Module {};

}  // namespace ic::win32

namespace device {
namespace {

using namespace ic::win32;

Object standardOutput;
Window consoleWindow;
Module kernel32;

// The model is never destroyed: std::cout may still be flushed into it
// after static destructors have run. It is shown before every wait from
// the moment it is made.
ConsoleModel& model() {
    alignas(ConsoleModel) static unsigned char storage[sizeof(ConsoleModel)];
    static ConsoleModel* m = [] {
        ConsoleModel* made = new (storage) ConsoleModel();
        showBeforeWaits(made);
        return made;
    }();
    return *m;
}

// Made during static initialisation, so that even a wait before the first
// console call shows it.
[[maybe_unused]] const ConsoleModel& gMadeAtStart = model();

// The model behind an output handle, or null for any other handle.
ConsoleModel* output(HANDLE h) { return h == &standardOutput ? &model() : nullptr; }
ConsoleModel* window(HWND h) { return h == &consoleWindow ? &model() : nullptr; }

SHORT cut16(int v) { return static_cast<SHORT>(v); }

// A terminal has no pixels: the window's desktop size counts its cells in
// a font of 8 by 16 pixels, so that a window rectangle reads sensibly.
constexpr int kCellPixelsX = 8, kCellPixelsY = 16;

std::uint32_t randState = 1;

BOOL SetConsoleDisplayMode(HANDLE hConsoleOutput, DWORD dwFlags, COORD* lpNewScreenBufferDimensions) {
    ConsoleModel* m = output(hConsoleOutput);
    if (!m || !m->setDisplayMode(static_cast<int>(dwFlags))) return FALSE;
    if (lpNewScreenBufferDimensions)
        *lpNewScreenBufferDimensions = COORD{cut16(m->bufferWidth()), cut16(m->bufferHeight())};
    return TRUE;
}

}  // namespace

ConsoleModel& consoleDevice() { return model(); }

void present() { attachedHost().present(model()); }

void resetRand() { randState = 1; }

}  // namespace device

namespace ic::win32 {

using namespace device;

HANDLE GetStdHandle(DWORD nStdHandle) {
    return nStdHandle == STD_OUTPUT_HANDLE ? &standardOutput : INVALID_HANDLE_VALUE;
}

HWND GetConsoleWindow() { return &consoleWindow; }

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo) {
    const ConsoleModel* m = output(hConsoleOutput);
    if (!m || !lpInfo) return FALSE;
    const Rect& w = m->window();
    lpInfo->dwSize = COORD{cut16(m->bufferWidth()), cut16(m->bufferHeight())};
    lpInfo->dwCursorPosition = COORD{cut16(m->cursorX()), cut16(m->cursorY())};
    lpInfo->wAttributes = m->attribute();
    lpInfo->srWindow = SMALL_RECT{cut16(w.left), cut16(w.top), cut16(w.right), cut16(w.bottom)};
    lpInfo->dwMaximumWindowSize = COORD{cut16(std::min(m->bufferWidth(), m->largestWidth())),
                                        cut16(std::min(m->bufferHeight(), m->largestHeight()))};
    return TRUE;
}

BOOL SetConsoleScreenBufferSize(HANDLE hConsoleOutput, COORD dwSize) {
    ConsoleModel* m = output(hConsoleOutput);
    return m && m->setBufferSize(dwSize.X, dwSize.Y) ? TRUE : FALSE;
}

BOOL SetConsoleWindowInfo(HANDLE hConsoleOutput, BOOL bAbsolute, const SMALL_RECT* lpConsoleWindow) {
    ConsoleModel* m = output(hConsoleOutput);
    if (!m || !lpConsoleWindow) return FALSE;
    Rect r{lpConsoleWindow->Left, lpConsoleWindow->Top, lpConsoleWindow->Right,
           lpConsoleWindow->Bottom};
    if (!bAbsolute) {
        // Relative: each edge moves by its value.
        const Rect& w = m->window();
        r = Rect{w.left + r.left, w.top + r.top, w.right + r.right, w.bottom + r.bottom};
    }
    return m->setWindow(r) ? TRUE : FALSE;
}

COORD GetLargestConsoleWindowSize(HANDLE hConsoleOutput) {
    const ConsoleModel* m = output(hConsoleOutput);
    if (!m) return COORD{0, 0};
    return COORD{cut16(m->largestWidth()), cut16(m->largestHeight())};
}

BOOL SetConsoleTextAttribute(HANDLE hConsoleOutput, WORD wAttributes) {
    ConsoleModel* m = output(hConsoleOutput);
    if (!m) return FALSE;
    m->setAttribute(wAttributes);
    return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    ConsoleModel* m = output(hConsoleOutput);
    return m && m->setCursorPosition(dwCursorPosition.X, dwCursorPosition.Y) ? TRUE : FALSE;
}

BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpConsoleCursorInfo) {
    const ConsoleModel* m = output(hConsoleOutput);
    if (!m || !lpConsoleCursorInfo) return FALSE;
    lpConsoleCursorInfo->dwSize = static_cast<DWORD>(m->cursorSize());
    lpConsoleCursorInfo->bVisible = m->cursorVisible() ? TRUE : FALSE;
    return TRUE;
}

BOOL SetConsoleCursorInfo(HANDLE hConsoleOutput, const CONSOLE_CURSOR_INFO* lpConsoleCursorInfo) {
    ConsoleModel* m = output(hConsoleOutput);
    if (!m || !lpConsoleCursorInfo || lpConsoleCursorInfo->dwSize > 100) return FALSE;
    return m->setCursorInfo(static_cast<int>(lpConsoleCursorInfo->dwSize),
                            lpConsoleCursorInfo->bVisible != FALSE)
               ? TRUE
               : FALSE;
}

BOOL SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode) {
    ConsoleModel* m = output(hConsoleHandle);
    if (!m) return FALSE;
    m->setOutputMode(static_cast<int>(dwMode));
    return TRUE;
}

BOOL GetConsoleDisplayMode(DWORD* lpModeFlags) {
    if (!lpModeFlags) return FALSE;
    *lpModeFlags = static_cast<DWORD>(model().displayMode());
    return TRUE;
}

BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    ConsoleModel* m = output(hConsoleOutput);
    if (!m) return FALSE;
    const long n = m->fillAttribute(wAttribute, static_cast<long>(nLength), dwWriteCoord.X, dwWriteCoord.Y);
    if (lpNumberOfAttrsWritten) *lpNumberOfAttrsWritten = static_cast<DWORD>(n);
    return TRUE;
}

BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, CHAR cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    ConsoleModel* m = output(hConsoleOutput);
    if (!m) return FALSE;
    const long n = m->fillCharacter(static_cast<unsigned char>(cCharacter), static_cast<long>(nLength),
                                    dwWriteCoord.X, dwWriteCoord.Y);
    if (lpNumberOfCharsWritten) *lpNumberOfCharsWritten = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteConsoleA(HANDLE hConsoleOutput, const void* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void*) {
    ConsoleModel* m = output(hConsoleOutput);
    if (!m || (!lpBuffer && nNumberOfCharsToWrite > 0)) return FALSE;
    const auto* bytes = static_cast<const unsigned char*>(lpBuffer);
    for (DWORD i = 0; i < nNumberOfCharsToWrite; ++i) m->write(bytes[i]);
    if (lpNumberOfCharsWritten) *lpNumberOfCharsWritten = nNumberOfCharsToWrite;
    return TRUE;
}

DWORD GetConsoleTitleA(CHAR* lpConsoleTitle, DWORD nSize) {
    if (!lpConsoleTitle || nSize == 0) return 0;
    const std::string& t = model().title();
    const std::size_t n = std::min<std::size_t>(t.size(), nSize - 1);
    std::memcpy(lpConsoleTitle, t.data(), n);
    lpConsoleTitle[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL SetConsoleTitleA(const CHAR* lpConsoleTitle) {
    if (!lpConsoleTitle) return FALSE;
    model().setTitle(lpConsoleTitle);
    return TRUE;
}

HMODULE GetModuleHandleA(const CHAR* lpModuleName) {
    if (!lpModuleName) return nullptr;
    std::string name(lpModuleName);
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name == "kernel32.dll" || name == "kernel32" ? &kernel32 : nullptr;
}

FARPROC GetProcAddress(HMODULE hModule, const CHAR* lpProcName) {
    if (hModule != &kernel32 || !lpProcName) return nullptr;
    // The one optional entry a console program looks up by name.
    if (std::strcmp(lpProcName, "SetConsoleDisplayMode") == 0)
        return reinterpret_cast<FARPROC>(&SetConsoleDisplayMode);
    return nullptr;
}

// A terminal has no desktop window: the model keeps what was set, so that
// it reads back, and nothing shows it.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    ConsoleModel* m = window(hWnd);
    if (!m) return FALSE;
    const BOOL wasVisible = m->showState() != SW_HIDE ? TRUE : FALSE;
    m->setShowState(nCmdShow);
    return wasVisible;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int, int, UINT uFlags) {
    ConsoleModel* m = window(hWnd);
    if (!m) return FALSE;
    if (!(uFlags & SWP_NOMOVE)) m->setWindowPixelPosition(X, Y);
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
    const ConsoleModel* m = window(hWnd);
    if (!m || !lpRect) return FALSE;
    const Rect& w = m->window();
    lpRect->left = m->windowPixelX();
    lpRect->top = m->windowPixelY();
    lpRect->right = lpRect->left + w.width() * kCellPixelsX;
    lpRect->bottom = lpRect->top + w.height() * kCellPixelsY;
    return TRUE;
}

int rand() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

}  // namespace ic::win32
