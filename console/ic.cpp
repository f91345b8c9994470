// Each member is the Windows console or window function its effect names,
// called on the handles found at construction. Nothing is cached: every
// getter asks the console afresh, so a change made by a console command is
// what the next call sees. Results of the calls are ignored; a refused call
// leaves the console as it was.
#include "console/ic.h"

#include <algorithm>
#include <iostream>  // std::cout is ready before ic::con is made

#include "console/output_stream.h"

namespace ic {

using namespace win32;

namespace {

// Keeps the low 16 bits with no range check, so 80 stays 80 but 65616 also becomes 80.
SHORT cut16(int v) { return static_cast<SHORT>(v); }

// Null when the module or the entry is not found; enableWndFSMode and disableWndFSMode then do
// nothing.
SetConsoleDisplayModeFn lookUpSetConsoleDisplayMode() {
    const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (!kernel32) return nullptr;
    return reinterpret_cast<SetConsoleDisplayModeFn>(GetProcAddress(kernel32, "SetConsoleDisplayMode"));
}

// SetWindowPos: move only; size, Z order and the active window stay.
constexpr UINT kMoveOnly = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

}  // namespace

Console* Console::getInstance() {
    // A guarded one-time initialisation; the destructor joins the exit list.
    static Console instance;
    return &instance;
}

// The order matters. With wndBufMode already false, disableWndBufMode only sets the output mode,
// because its resize is skipped. setWndSize then sizes buffer and window together, and clear comes
// last because it fills whatever buffer size it finds, in attribute 15, white on black.
Console::Console()
    : wndHandle(GetConsoleWindow()),
      outHandle(GetStdHandle(STD_OUTPUT_HANDLE)),
      wndBufMode(false),
      setDisplayModeFn(lookUpSetConsoleDisplayMode()) {
    disableWndBufMode();
    setWndPos(100, 100);
    setWndSize(80, 25);
    clear(15, ' ');
}

Console::~Console() { enableWndBufMode(); }

void Console::hide() { ShowWindow(wndHandle, SW_HIDE); }
void Console::show() { ShowWindow(wndHandle, SW_SHOW); }
void Console::minimize() { ShowWindow(wndHandle, SW_MINIMIZE); }
void Console::maximize() { ShowWindow(wndHandle, SW_MAXIMIZE); }
void Console::restore() { ShowWindow(wndHandle, SW_SHOWNORMAL); }

// Fills by count from the top left cell, running on from row to row: an 80 by 25 buffer takes 2000
// cells. Neither the cursor nor the attribute for later text changes.
void Console::clearColor(int attribute) {
    DWORD written = 0;
    FillConsoleOutputAttribute(outHandle, static_cast<WORD>(attribute),
                               static_cast<DWORD>(getWndBufSizeX() * getWndBufSizeY()), origin,
                               &written);
}

void Console::clearText(char c) {
    DWORD written = 0;
    FillConsoleOutputCharacterA(outHandle, c, static_cast<DWORD>(getWndBufSizeX() * getWndBufSizeY()),
                                origin, &written);
}

void Console::clear(int attribute, char c) {
    clearColor(attribute);
    clearText(c);
}

int Console::getTextColor() const { return getCSBI().wAttributes & 0x0F; }
int Console::getTextColor(int attribute) const { return attribute & 0x0F; }
// Replaces the low four bits and keeps the background read back from the console: darkRed (4) on
// attribute 0x1E gives 0x10 | 0x04 = 0x14.
void Console::setTextColor(TextColor c) {
    SetConsoleTextAttribute(outHandle, static_cast<WORD>(static_cast<int>(c) | getBgColor()));
}
int Console::getBgColor() const { return getCSBI().wAttributes & 0xF0; }
int Console::getBgColor(int attribute) const { return attribute & 0xF0; }
// BgColor values already sit in the high four bits, so no shift is needed: grey (0x70) on 0x1E
// gives 0x7E.
void Console::setBgColor(BgColor c) {
    SetConsoleTextAttribute(outHandle, static_cast<WORD>(static_cast<int>(c) | getTextColor()));
}
int Console::getColor() const { return getCSBI().wAttributes; }
void Console::setColor(int attribute) { SetConsoleTextAttribute(outHandle, static_cast<WORD>(attribute)); }

int Console::getCurPosX() const { return getCSBI().dwCursorPosition.X; }
int Console::getCurPosY() const { return getCSBI().dwCursorPosition.Y; }
void Console::setCurPos(int x, int y) { SetConsoleCursorPosition(outHandle, COORD{cut16(x), cut16(y)}); }

// A hidden cursor reads as 0, the same value that hides it in setCurSize.
int Console::getCurSize() const {
    const CONSOLE_CURSOR_INFO info = getCCI();
    return info.bVisible ? static_cast<int>(info.dwSize) : 0;
}

void Console::setCurSize(int size) {
    // Hiding still needs a size the call accepts, 1 to 100, so 100 goes with the FALSE flag. A
    // size above 100 is refused and the cursor stays as it was.
    const CONSOLE_CURSOR_INFO info = size > 0 ? CONSOLE_CURSOR_INFO{static_cast<DWORD>(size), TRUE}
                                              : CONSOLE_CURSOR_INFO{100, FALSE};
    SetConsoleCursorInfo(outHandle, &info);
}

bool Console::isWndBufMode() const { return wndBufMode; }

void Console::enableWndBufMode() {
    SetConsoleMode(outHandle, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    wndBufMode = true;
}

void Console::disableWndBufMode() {
    SetConsoleMode(outHandle, ENABLE_PROCESSED_OUTPUT);
    setWndBufSize(getWndSizeX() + 1, getWndSizeY() + 1);
    // Cleared last: setWndBufSize acts only while the flag is true, so clearing it earlier would
    // skip the resize above.
    wndBufMode = false;
}

bool Console::isWndFSMode() const {
    // Starts at 0 so that a refused call reads as not full screen.
    DWORD flags = 0;
    GetConsoleDisplayMode(&flags);
    return (flags & CONSOLE_FULLSCREEN) != 0;
}

void Console::enableWndFSMode() {
    COORD discarded;
    if (setDisplayModeFn) setDisplayModeFn(outHandle, CONSOLE_FULLSCREEN_MODE, &discarded);
}

void Console::disableWndFSMode() {
    COORD discarded;
    if (setDisplayModeFn) setDisplayModeFn(outHandle, CONSOLE_WINDOWED_MODE, &discarded);
}

int Console::getWndPosX() const {
    RECT r;
    GetWindowRect(wndHandle, &r);
    return r.left;
}

int Console::getWndPosY() const {
    RECT r;
    GetWindowRect(wndHandle, &r);
    return r.top;
}

// In desktop pixels; the two zero sizes are ignored because kMoveOnly holds SWP_NOSIZE.
void Console::setWndPos(int x, int y) { SetWindowPos(wndHandle, nullptr, x, y, 0, 0, kMoveOnly); }

int Console::getWndBufSizeX() const { return getCSBI().dwSize.X; }
int Console::getWndBufSizeY() const { return getCSBI().dwSize.Y; }

// Does nothing outside buffer mode, where setWndSize keeps the buffer equal to the window.
void Console::setWndBufSize(int w, int h) {
    if (wndBufMode) SetConsoleScreenBufferSize(outHandle, COORD{cut16(w), cut16(h)});
}

int Console::getWndSizeX() const {
    const SMALL_RECT w = getCSBI().srWindow;
    // Both edges are inclusive: columns 0 to 79 make a width of 80.
    return w.Right - w.Left + 1;
}

int Console::getWndSizeY() const {
    const SMALL_RECT w = getCSBI().srWindow;
    return w.Bottom - w.Top + 1;
}

// Asking for 200 columns where 120 fit gives 120. In buffer mode the buffer is left alone, so a
// window that does not fit inside it is refused.
void Console::setWndSize(int w, int h) {
    const int width = std::min(w, getMaxWndSizeX());
    const int height = std::min(h, getMaxWndSizeY());
    if (!wndBufMode) {
        // A buffer may not be smaller than its window: shrink the window
        // first so that the buffer can take any size.
        zeroWndSize();
        SetConsoleScreenBufferSize(outHandle, COORD{cut16(width), cut16(height)});
    }
    // Set after the buffer has grown, since a window may not reach past it.
    const SMALL_RECT window{0, 0, cut16(width - 1), cut16(height - 1)};
    SetConsoleWindowInfo(outHandle, TRUE, &window);
}

int Console::getMaxWndSizeX() const { return GetLargestConsoleWindowSize(outHandle).X; }
int Console::getMaxWndSizeY() const { return GetLargestConsoleWindowSize(outHandle).Y; }

std::string Console::getTitle() const {
    std::string buffer(65536, '\0');
    GetConsoleTitleA(buffer.data(), static_cast<DWORD>(buffer.size()));
    // Cuts at the terminator, or the result would be 65536 characters long. If nothing was
    // written, the first zero is at 0 and the title is empty.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

void Console::setTitle(const std::string& title) { SetConsoleTitleA(title.c_str()); }

CONSOLE_CURSOR_INFO Console::getCCI() const {
    CONSOLE_CURSOR_INFO info;
    GetConsoleCursorInfo(outHandle, &info);
    return info;
}

CONSOLE_SCREEN_BUFFER_INFO Console::getCSBI() const {
    // The record's own defaults are zeros, so after a refused call the getters read 0, and the
    // window sizes 1.
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(outHandle, &info);
    return info;
}

void Console::zeroWndSize() {
    const SMALL_RECT cell{1, 1, 1, 1};
    SetConsoleWindowInfo(outHandle, TRUE, &cell);
    SetConsoleScreenBufferSize(outHandle, COORD{1, 1});
}

// The comma runs installOutputStream first, so std::cout already leads to the console when the
// constructor runs. A static initialiser in another source file may run earlier and find con still
// null; getInstance() works even then.
Console* con = (installOutputStream(), Console::getInstance());

}  // namespace ic
