// The console object: cursor, colours, title, and the size, place and
// display of the console window. One instance, made during static
// initialisation and reachable through ic::con; the game draws through the
// two shorthands in ic::shorties and writes its characters to std::cout.
#pragma once

#include <string>

#include "console/win32.h"

namespace ic {

// Text colours, valued as console colour codes: bit 0 blue, bit 1 green,
// bit 2 red, bit 3 bright.
enum class TextColor : int {
    black, darkBlue, darkGreen, darkCyan, darkRed, darkMagenta, darkYellow, grey,
    darkGrey, lightBlue, lightGreen, lightCyan, lightRed, lightMagenta, yellow, white,
};

// Background colours, each carried in its attribute position (code * 16).
enum class BgColor : int {
    black = 0x00, darkBlue = 0x10, darkGreen = 0x20, darkCyan = 0x30,
    darkRed = 0x40, darkMagenta = 0x50, darkYellow = 0x60, grey = 0x70,
    darkGrey = 0x80, lightBlue = 0x90, lightGreen = 0xA0, lightCyan = 0xB0,
    lightRed = 0xC0, lightMagenta = 0xD0, yellow = 0xE0, white = 0xF0,
};

// The Windows records and handles the members deal in.
using win32::COORD;
using win32::CONSOLE_CURSOR_INFO;
using win32::CONSOLE_SCREEN_BUFFER_INFO;
using win32::HANDLE;
using win32::HWND;
using win32::SetConsoleDisplayModeFn;

class Console {
public:
    static Console* getInstance();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void hide();
    void show();
    void minimize();
    void maximize();
    void restore();

    void clearColor(int attribute);
    void clearText(char c);
    void clear(int attribute, char c);

    int getTextColor() const;
    int getTextColor(int attribute) const;
    void setTextColor(TextColor c);
    int getBgColor() const;
    int getBgColor(int attribute) const;
    void setBgColor(BgColor c);
    int getColor() const;
    void setColor(int attribute);

    int getCurPosX() const;
    int getCurPosY() const;
    void setCurPos(int x, int y);
    int getCurSize() const;
    void setCurSize(int size);

    bool isWndBufMode() const;
    void enableWndBufMode();
    void disableWndBufMode();
    bool isWndFSMode() const;
    void enableWndFSMode();
    void disableWndFSMode();

    int getWndPosX() const;
    int getWndPosY() const;
    void setWndPos(int x, int y);
    int getWndBufSizeX() const;
    int getWndBufSizeY() const;
    void setWndBufSize(int w, int h);
    int getWndSizeX() const;
    int getWndSizeY() const;
    void setWndSize(int w, int h);
    int getMaxWndSizeX() const;
    int getMaxWndSizeY() const;

    std::string getTitle() const;
    void setTitle(const std::string& title);

    CONSOLE_CURSOR_INFO getCCI() const;
    CONSOLE_SCREEN_BUFFER_INFO getCSBI() const;
    void zeroWndSize();

    static constexpr COORD origin{0, 0};

private:
    Console();

    HWND wndHandle;
    HANDLE outHandle;
    bool wndBufMode;
    SetConsoleDisplayModeFn setDisplayModeFn;
};

// The instance, set during static initialisation.
extern Console* con;

namespace shorties {
inline void gotoxy(int x, int y) { con->setCurPos(x, y); }
inline void textcolor(TextColor c) { con->setTextColor(c); }
}  // namespace shorties

}  // namespace ic
