// The console device in memory: a screen buffer of code page 437 cells with
// attributes, the cursor, the window inside the buffer, the output mode, the
// title, the bells rung and the desktop-window state. The terminal and
// headless programs run on it: device/console_device.cpp implements the
// Windows console functions on one model, and hosts are shown it. Each
// setter answers whether the console accepted the change; a refused change
// leaves the model exactly as it was, as a Windows console does, because the
// console layer's sizing algorithms depend on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device {

struct Cell {
    unsigned char ch = ' ';
    std::uint16_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// Inclusive cell rectangle in absolute buffer coordinates.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool operator==(const Rect&) const = default;
};

// Output mode bits.
inline constexpr int kProcessedOutput = 1;  // CR, LF, BS, TAB and BEL act
inline constexpr int kWrapAtEol = 2;        // past the last column: next row

// Display mode flags.
inline constexpr int kFullScreen = 1;

// The largest buffer side a console accepts.
inline constexpr int kMaxBufferSide = 32767;

class ConsoleModel {
public:
    // A console as a fresh window finds it: an 80 by 300 buffer with an
    // 80 by 25 window at its top, processed output with wrap, grey on black.
    explicit ConsoleModel(int largestWidth = 240, int largestHeight = 63);

    // Buffer.
    int bufferWidth() const { return width_; }
    int bufferHeight() const { return height_; }
    // Refused below 1, above kMaxBufferSide, or smaller than the window; the
    // window is moved, not resized, to stay inside a smaller buffer. New
    // cells are blanks in the current attribute.
    bool setBufferSize(int w, int h);
    const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }
    const std::vector<Cell>& cells() const { return cells_; }

    // Window.
    const Rect& window() const { return window_; }
    // Refused unless the rectangle lies inside the buffer and within the
    // largest window size.
    bool setWindow(const Rect& r);
    int largestWidth() const { return largestW_; }
    int largestHeight() const { return largestH_; }

    // Cursor. A position outside the buffer is refused; so is a size
    // outside 1 to 100.
    int cursorX() const { return curX_; }
    int cursorY() const { return curY_; }
    bool setCursorPosition(int x, int y);
    int cursorSize() const { return curSize_; }
    bool cursorVisible() const { return curVisible_; }
    bool setCursorInfo(int size, bool visible);

    // Attribute given to characters written from now on.
    std::uint16_t attribute() const { return attr_; }
    void setAttribute(std::uint16_t a) { attr_ = a; }

    // Fill count cells from (x, y) on, row after row, stopping at the end of
    // the buffer; return the number of cells filled. Cursor and current
    // attribute stay.
    long fillAttribute(std::uint16_t attr, long count, int x, int y);
    long fillCharacter(unsigned char ch, long count, int x, int y);

    // Output mode (kProcessedOutput | kWrapAtEol).
    int outputMode() const { return mode_; }
    void setOutputMode(int mode) { mode_ = mode & (kProcessedOutput | kWrapAtEol); }

    // Write one character at the cursor with the current attribute, as the
    // output mode says. A BEL under processed output rings the bell: the
    // model counts it, and a host that shows the device sounds it.
    void write(unsigned char ch);
    unsigned long bells() const { return bells_; }

    // Title.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }

    // Desktop window: position in pixels, show state, display mode. Only a
    // desktop console does anything with them; the model keeps them so that
    // what was set reads back.
    int windowPixelX() const { return pixelX_; }
    int windowPixelY() const { return pixelY_; }
    void setWindowPixelPosition(int x, int y) { pixelX_ = x; pixelY_ = y; }
    int showState() const { return show_; }
    void setShowState(int command) { show_ = command; }
    int displayMode() const { return display_; }
    // 1 full screen, 2 windowed; anything else is refused.
    bool setDisplayMode(int mode);

    // Scroll the buffer up one row; the new bottom row is blank in the
    // current attribute.
    void scrollUp();

    // Change tracking, so that whoever shows the model copies only the rows
    // whose cells changed since it last looked. Every change of cells
    // counts one up; each row keeps the count of its last change.
    // history() names the count's history: a model made, copied or
    // assigned starts a new one, so counts from another history say nothing.
    std::uint64_t changes() const { return changes_; }
    std::uint64_t rowChangedAt(int y) const { return rowChanged_[static_cast<std::size_t>(y)]; }
    std::uint64_t history() const { return history_.id; }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    void newline();
    void changedRows(int first, int last);  // inclusive
    // The two fills' one rule: value into field of count cells from (x, y).
    template <class T>
    long fill(T Cell::*field, T value, long count, int x, int y);

    // A number no other model had: new with every model made, copied or
    // assigned.
    struct History {
        std::uint64_t id = next();
        History() = default;
        History(const History&) : id(next()) {}
        History& operator=(const History&) {
            id = next();
            return *this;
        }
        static std::uint64_t next();
    };

    int width_, height_;
    std::vector<Cell> cells_;
    Rect window_;
    int largestW_, largestH_;
    int curX_ = 0, curY_ = 0;
    int curSize_ = 25;
    bool curVisible_ = true;
    std::uint16_t attr_ = 0x07;
    int mode_ = kProcessedOutput | kWrapAtEol;
    std::string title_;
    unsigned long bells_ = 0;
    int pixelX_ = 0, pixelY_ = 0;
    int show_ = 1;
    int display_ = 0;
    std::uint64_t changes_ = 0;
    std::vector<std::uint64_t> rowChanged_;
    History history_;
};

}  // namespace device
