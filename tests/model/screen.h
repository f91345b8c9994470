// The console as the game sees it: a grid of (code page 437 byte, attribute)
// cells, a cursor and a current attribute, written with processed output
// and no wrap at the end of a line.
#pragma once

#include <cstdint>
#include <vector>

namespace model {

class Screen {
public:
    // The console object's construction: 80 by 25, every cell a white blank.
    Screen();

    // "@mode con cols=W lines=H": buffer and window become W by H, blank in
    // the current attribute, cursor home.
    void mode(int w, int h);
    // "CLS": every cell blank in the current attribute, cursor home.
    void cls();
    // "Color 0X": the current attribute, and every cell recoloured.
    void color(std::uint8_t attribute);

    void gotoxy(int x, int y);
    // Text colour changes, background stays.
    void textcolor(int c);
    void put(unsigned char b);

    int width() const { return w_; }
    int height() const { return h_; }
    int cursorX() const { return cx_; }
    int cursorY() const { return cy_; }
    std::uint8_t attribute() const { return attr_; }
    unsigned char ch(int x, int y) const { return cells_[index(x, y)].ch; }
    std::uint8_t attr(int x, int y) const { return cells_[index(x, y)].attr; }

private:
    struct Cell {
        unsigned char ch = ' ';
        std::uint8_t attr = 0;
    };
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * w_ + x); }
    void newline();

    int w_ = 0, h_ = 0, cx_ = 0, cy_ = 0;
    std::uint8_t attr_ = 0x07;
    std::vector<Cell> cells_;
};

}  // namespace model
