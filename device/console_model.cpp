#include "device/console_model.h"

#include <algorithm>
#include <atomic>

namespace device {

// The sizes belong together: cells_ holds width times height cells, rowChanged_ one stamp per row,
// and the inclusive edges 79 and 24 make an 80 by 25 window.
ConsoleModel::ConsoleModel(int largestWidth, int largestHeight)
    : width_(80),
      height_(300),
      cells_(static_cast<std::size_t>(80) * 300),
      window_{0, 0, 79, 24},
      largestW_(largestWidth),
      largestH_(largestHeight),
      rowChanged_(300, 0) {}

// fetch_add returns the old value, so the first id is 1. Only uniqueness across threads matters,
// hence the relaxed order.
std::uint64_t ConsoleModel::History::next() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The rows share one new count; the + 1 turns the inclusive last row into an end iterator.
void ConsoleModel::changedRows(int first, int last) {
    ++changes_;
    std::fill(rowChanged_.begin() + first, rowChanged_.begin() + last + 1, changes_);
}

bool ConsoleModel::setBufferSize(int w, int h) {
    if (w < 1 || h < 1 || w > kMaxBufferSide || h > kMaxBufferSide) return false;
    // A window that fits by size can be slid inside below without left or top going negative.
    if (w < window_.width() || h < window_.height()) return false;

    // Cells need a new vector because row offsets depend on the width: row 2 starts at 160 when 80
    // wide, at 200 when 100 wide. index() still uses the old width_ here, so the copy precedes its
    // change.
    std::vector<Cell> next(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                           Cell{' ', attr_});
    const int keepW = std::min(w, width_);
    const int keepH = std::min(h, height_);
    for (int y = 0; y < keepH; ++y)
        std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y)), keepW,
                    next.begin() + static_cast<std::ptrdiff_t>(y) * w);
    cells_ = std::move(next);
    width_ = w;
    height_ = h;
    rowChanged_.assign(static_cast<std::size_t>(h), ++changes_);

    // Keep the window's size; slide it back inside the smaller buffer.
    if (window_.right >= w) {
        // With w = 90, a window from 20 to 99 shifts by 10, to 10 to 89.
        const int shift = window_.right - (w - 1);
        window_.left -= shift;
        window_.right -= shift;
    }
    if (window_.bottom >= h) {
        const int shift = window_.bottom - (h - 1);
        window_.top -= shift;
        window_.bottom -= shift;
    }
    curX_ = std::min(curX_, w - 1);
    curY_ = std::min(curY_, h - 1);
    return true;
}

bool ConsoleModel::setWindow(const Rect& r) {
    if (r.left < 0 || r.top < 0 || r.right < r.left || r.bottom < r.top) return false;
    if (r.right >= width_ || r.bottom >= height_) return false;
    if (r.width() > largestW_ || r.height() > largestH_) return false;
    window_ = r;
    return true;
}

bool ConsoleModel::setCursorPosition(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    curX_ = x;
    curY_ = y;
    return true;
}

bool ConsoleModel::setCursorInfo(int size, bool visible) {
    if (size < 1 || size > 100) return false;
    curSize_ = size;
    curVisible_ = visible;
    return true;
}

template <class T>
long ConsoleModel::fill(T Cell::*field, T value, long count, int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || count <= 0) return 0;
    const std::size_t start = index(x, y);
    const std::size_t n = std::min(static_cast<std::size_t>(count), cells_.size() - start);
    for (std::size_t i = start; i < start + n; ++i) cells_[i].*field = value;
    changedRows(y, static_cast<int>((start + n - 1) / static_cast<std::size_t>(width_)));
    return static_cast<long>(n);
}

long ConsoleModel::fillAttribute(std::uint16_t attr, long count, int x, int y) {
    return fill(&Cell::attr, attr, count, x, y);
}

long ConsoleModel::fillCharacter(unsigned char ch, long count, int x, int y) {
    return fill(&Cell::ch, ch, count, x, y);
}

void ConsoleModel::scrollUp() {
    // The ranges overlap, which std::copy permits because the destination starts before the
    // source.
    std::copy(cells_.begin() + width_, cells_.end(), cells_.begin());
    std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attr_});
    changedRows(0, height_ - 1);
}

void ConsoleModel::newline() {
    curX_ = 0;
    if (curY_ + 1 < height_)
        ++curY_;
    else
        scrollUp();
}

void ConsoleModel::write(unsigned char ch) {
    if (mode_ & kProcessedOutput) {
        switch (ch) {
            case '\r':
                curX_ = 0;
                return;
            case '\n':
                newline();
                return;
            case '\b':
                if (curX_ > 0) --curX_;
                return;
            case '\a':
                ++bells_;
                return;
            case '\t': {
                // Blanks up to the next multiple of eight, never past the row.
                const int stop = std::min((curX_ / 8 + 1) * 8, width_);
                changedRows(curY_, curY_);
                while (curX_ < stop) {
                    cells_[index(curX_, curY_)] = Cell{' ', attr_};
                    ++curX_;
                }
                // A tab from column 75 of 80 ends at 80, where index() would give the next row's
                // first cell, so the cursor must be brought back.
                if (curX_ >= width_) {
                    if (mode_ & kWrapAtEol)
                        newline();
                    else
                        curX_ = width_ - 1;
                }
                return;
            }
            default:
                break;
        }
    }
    // Store and stamp before moving: newline may change curY_ or scroll the rows. Wrapping is
    // immediate, so filling the bottom right cell scrolls at once.
    cells_[index(curX_, curY_)] = Cell{ch, attr_};
    rowChanged_[static_cast<std::size_t>(curY_)] = ++changes_;
    if (curX_ + 1 < width_)
        ++curX_;
    else if (mode_ & kWrapAtEol)
        newline();
    // Without wrap the cursor stays on the last column, and the next
    // character overwrites it.
}

bool ConsoleModel::setDisplayMode(int mode) {
    if (mode == 1)
        display_ = kFullScreen;
    else if (mode == 2)
        display_ = 0;
    else
        return false;
    return true;
}

}  // namespace device
