#include "console/ic.h"

#include <algorithm>
#include <iostream>  // std::cout is ready before ic::con is made

#include "console/host/host.h"
#include "console/output_stream.h"
#include "console/platform.h"

namespace ic {
namespace {

// Every member acts on the console device as the platform hands it out;
// nothing is cached, so a change made by a console command is what the next
// call sees.
host::ConsoleModel& device(HANDLE h) { return *h; }

std::int16_t cut16(int v) { return static_cast<std::int16_t>(v); }

HWND GetConsoleWindow() { return &consoleHost().screen(); }

bool SetConsoleDisplayMode(HANDLE console, unsigned long mode, COORD* size) {
    if (!console || !console->setDisplayMode(static_cast<int>(mode))) return false;
    if (size) *size = COORD{cut16(console->bufferWidth()), cut16(console->bufferHeight())};
    return true;
}

// Stands in for looking an entry up by name in a loaded system module:
// this console layer has exactly one such optional entry.
SetConsoleDisplayModeFn lookUpEntry(const char* module, const char* name) {
    if (std::string_view(module) == "kernel32.dll" &&
        std::string_view(name) == "SetConsoleDisplayMode")
        return &SetConsoleDisplayMode;
    return nullptr;
}

}  // namespace

Console* Console::getInstance() {
    // A guarded one-time initialisation; the destructor joins the exit list.
    static Console instance;
    return &instance;
}

Console::Console()
    : wndHandle(GetConsoleWindow()),
      outHandle(platform::GetStdHandle(platform::STD_OUTPUT_HANDLE)),
      wndBufMode(false),
      setDisplayModeFn(lookUpEntry("kernel32.dll", "SetConsoleDisplayMode")) {
    disableWndBufMode();
    setWndPos(100, 100);
    setWndSize(80, 25);
    clear(15, ' ');
}

Console::~Console() { enableWndBufMode(); }

// The desktop-window members only record their state in the model: a
// terminal has no window to hide, move, minimise or make full screen, so
// there they have no visible effect.
void Console::hide() { wndHandle->setShowState(0); }
void Console::show() { wndHandle->setShowState(5); }
void Console::minimize() { wndHandle->setShowState(6); }
void Console::maximize() { wndHandle->setShowState(3); }
void Console::restore() { wndHandle->setShowState(1); }

void Console::clearColor(int attribute) {
    host::ConsoleModel& d = device(outHandle);
    d.fillAttribute(static_cast<std::uint16_t>(attribute),
                    static_cast<long>(d.bufferWidth()) * d.bufferHeight(), origin.x, origin.y);
}

void Console::clearText(char c) {
    host::ConsoleModel& d = device(outHandle);
    d.fillCharacter(static_cast<unsigned char>(c),
                    static_cast<long>(d.bufferWidth()) * d.bufferHeight(), origin.x, origin.y);
}

void Console::clear(int attribute, char c) {
    clearColor(attribute);
    clearText(c);
}

int Console::getTextColor() const { return getCSBI().attributes & 0x0F; }
int Console::getTextColor(int attribute) const { return attribute & 0x0F; }
void Console::setTextColor(TextColor c) {
    device(outHandle).setAttribute(static_cast<std::uint16_t>(static_cast<int>(c) | getBgColor()));
}
int Console::getBgColor() const { return getCSBI().attributes & 0xF0; }
int Console::getBgColor(int attribute) const { return attribute & 0xF0; }
void Console::setBgColor(BgColor c) {
    device(outHandle).setAttribute(static_cast<std::uint16_t>(static_cast<int>(c) | getTextColor()));
}
int Console::getColor() const { return getCSBI().attributes; }
void Console::setColor(int attribute) {
    device(outHandle).setAttribute(static_cast<std::uint16_t>(attribute));
}

int Console::getCurPosX() const { return getCSBI().cursorPosition.x; }
int Console::getCurPosY() const { return getCSBI().cursorPosition.y; }
void Console::setCurPos(int x, int y) { device(outHandle).setCursorPosition(cut16(x), cut16(y)); }

int Console::getCurSize() const {
    const CONSOLE_CURSOR_INFO info = getCCI();
    return info.visible ? info.size : 0;
}

void Console::setCurSize(int size) {
    const CONSOLE_CURSOR_INFO info = size > 0 ? CONSOLE_CURSOR_INFO{size, true}
                                              : CONSOLE_CURSOR_INFO{100, false};
    platform::SetConsoleCursorInfo(outHandle, &info);
}

bool Console::isWndBufMode() const { return wndBufMode; }

void Console::enableWndBufMode() {
    device(outHandle).setOutputMode(host::kProcessedOutput | host::kWrapAtEol);
    wndBufMode = true;
}

void Console::disableWndBufMode() {
    device(outHandle).setOutputMode(host::kProcessedOutput);
    setWndBufSize(getWndSizeX() + 1, getWndSizeY() + 1);
    wndBufMode = false;
}

bool Console::isWndFSMode() const { return (device(outHandle).displayMode() & host::kFullScreen) != 0; }

void Console::enableWndFSMode() {
    COORD discarded;
    if (setDisplayModeFn) setDisplayModeFn(outHandle, 1, &discarded);
}

void Console::disableWndFSMode() {
    COORD discarded;
    if (setDisplayModeFn) setDisplayModeFn(outHandle, 2, &discarded);
}

int Console::getWndPosX() const { return wndHandle->windowPixelX(); }
int Console::getWndPosY() const { return wndHandle->windowPixelY(); }
// Moves the window only; its size, Z order and activation stay.
void Console::setWndPos(int x, int y) { wndHandle->setWindowPixelPosition(x, y); }

int Console::getWndBufSizeX() const { return getCSBI().size.x; }
int Console::getWndBufSizeY() const { return getCSBI().size.y; }

void Console::setWndBufSize(int w, int h) {
    if (wndBufMode) device(outHandle).setBufferSize(cut16(w), cut16(h));
}

int Console::getWndSizeX() const {
    const CONSOLE_SCREEN_BUFFER_INFO i = getCSBI();
    return i.right - i.left + 1;
}

int Console::getWndSizeY() const {
    const CONSOLE_SCREEN_BUFFER_INFO i = getCSBI();
    return i.bottom - i.top + 1;
}

void Console::setWndSize(int w, int h) {
    const int width = std::min(w, getMaxWndSizeX());
    const int height = std::min(h, getMaxWndSizeY());
    if (!wndBufMode) {
        // A buffer may not be smaller than its window: shrink the window
        // first so that the buffer can take any size.
        zeroWndSize();
        device(outHandle).setBufferSize(cut16(width), cut16(height));
    }
    device(outHandle).setWindow(host::Rect{0, 0, cut16(width - 1), cut16(height - 1)});
}

int Console::getMaxWndSizeX() const { return getCSBI().maximumWindowSize.x; }
int Console::getMaxWndSizeY() const { return getCSBI().maximumWindowSize.y; }

std::string Console::getTitle() const {
    // Read as into a 65536-byte buffer: at most 65535 bytes, up to a NUL.
    const std::string& t = wndHandle->title();
    const std::size_t end = std::min(t.find('\0'), std::size_t{65535});
    return t.substr(0, end);
}

void Console::setTitle(const std::string& title) {
    wndHandle->setTitle(title.substr(0, title.find('\0')));
    consoleHost().titleChanged();
}

CONSOLE_CURSOR_INFO Console::getCCI() const {
    const host::ConsoleModel& d = device(outHandle);
    return CONSOLE_CURSOR_INFO{d.cursorSize(), d.cursorVisible()};
}

CONSOLE_SCREEN_BUFFER_INFO Console::getCSBI() const {
    const host::ConsoleModel& d = device(outHandle);
    CONSOLE_SCREEN_BUFFER_INFO i;
    i.size = COORD{cut16(d.bufferWidth()), cut16(d.bufferHeight())};
    i.cursorPosition = COORD{cut16(d.cursorX()), cut16(d.cursorY())};
    i.attributes = d.attribute();
    i.left = cut16(d.window().left);
    i.top = cut16(d.window().top);
    i.right = cut16(d.window().right);
    i.bottom = cut16(d.window().bottom);
    i.maximumWindowSize = COORD{cut16(d.largestWidth()), cut16(d.largestHeight())};
    return i;
}

void Console::zeroWndSize() {
    device(outHandle).setWindow(host::Rect{1, 1, 1, 1});
    device(outHandle).setBufferSize(1, 1);
}

host::Host& consoleHost() { return host::current(); }

Console* con = (installOutputStream(), Console::getInstance());

}  // namespace ic
