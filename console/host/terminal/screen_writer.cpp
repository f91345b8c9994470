#include "console/host/terminal/screen_writer.h"

#include <cstring>
#include <utility>

#include "console/host/terminal/parameters.h"

namespace ic::host::tty {

namespace {

enum Motion { kHpa, kVpa, kCuf, kCub, kCud, kCuu };

// Appends piece n times, unless that would come to limit bytes or more;
// returns whether it did.
bool repeated(std::string& out, const std::string& piece, int n, std::size_t limit) {
    if (piece.empty() || out.size() + piece.size() * static_cast<std::size_t>(n) >= limit) return false;
    for (int i = 0; i < n; ++i) out += piece;
    return true;
}

}  // namespace

ScreenWriter::ScreenWriter(Capabilities caps, const std::array<std::string, 256>& glyphs)
    : caps_(std::move(caps)), glyphs_(glyphs) {}

void ScreenWriter::forget() {
    fresh_ = true;
    penRow_ = penCol_ = -1;
    penAttr_ = -1;
    cursorShown_ = -1;
    titleKnown_ = false;
}

const std::string& ScreenWriter::withParameter(int which, int n) const {
    std::vector<std::string>& cache = cache_[which];
    if (cache.size() <= static_cast<std::size_t>(n)) cache.resize(static_cast<std::size_t>(n) + 1);
    std::string& s = cache[static_cast<std::size_t>(n)];
    if (s.empty()) {
        const std::string* cap[] = {&caps_.hpa, &caps_.vpa, &caps_.cuf, &caps_.cub, &caps_.cud, &caps_.cuu};
        if (!cap[which]->empty()) expand(s, *cap[which], {n});
    }
    return s;
}

// Rows only; the column stays. False when the terminal cannot do it.
bool ScreenWriter::vertical(int from, int to, std::string& out) const {
    if (from == to) return true;
    std::string best;
    bool found = false;
    auto consider = [&](const std::string& c) {
        if (!c.empty() && (!found || c.size() < best.size())) {
            best = c;
            found = true;
        }
    };
    const int n = to > from ? to - from : from - to;
    consider(withParameter(to > from ? kCud : kCuu, n));
    consider(withParameter(kVpa, to));
    std::string ones;
    if (repeated(ones, to > from ? caps_.cud1 : caps_.cuu1, n, found ? best.size() : SIZE_MAX))
        consider(ones);
    if (found) out += best;
    return found;
}

// Columns only, on row; the cells passed over are shown ones, unchanged.
// False when the terminal cannot do it.
bool ScreenWriter::horizontal(int row, int from, int to, std::string& out) const {
    if (from == to) return true;
    std::string best;
    bool found = false;
    auto consider = [&](std::string&& c) {
        if (!found || c.size() < best.size()) {
            best = std::move(c);
            found = true;
        }
    };
    auto limit = [&] { return found ? best.size() : SIZE_MAX; };
    // To the right from column a: the move itself, or the cells again.
    auto right = [&](std::string prefix, int a) {
        if (a == to) return consider(std::move(prefix));
        const int n = to - a;
        if (const std::string& s = withParameter(kCuf, n); !s.empty()) consider(prefix + s);
        std::string ones = prefix;
        if (repeated(ones, caps_.cuf1, n, limit())) consider(std::move(ones));
        // Writing the cells again is a move too, in the pen they were
        // written in.
        if (penAttr_ < 0) return;
        std::string again = std::move(prefix);
        for (int c = a; c < to; ++c) {
            const Cell& cell = shown_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                                      static_cast<std::size_t>(c)];
            if (cell.attr != penAttr_) return;
            again += glyphs_[cell.ch];
            if (again.size() >= limit()) return;
        }
        consider(std::move(again));
    };
    if (to > from) {
        right({}, from);
    } else {
        const int n = from - to;
        if (const std::string& s = withParameter(kCub, n); !s.empty()) consider(std::string(s));
        std::string ones;
        if (repeated(ones, caps_.cub1, n, limit())) consider(std::move(ones));
    }
    if (const std::string& s = withParameter(kHpa, to); !s.empty()) consider(std::string(s));
    if (!caps_.cr.empty()) right(caps_.cr, 0);
    if (found) out += best;
    return found;
}

void ScreenWriter::moveTo(int row, int col, std::string& out) {
    if (penRow_ == row && penCol_ == col) return;
    std::string best;
    expand(best, caps_.cup, {row, col});
    if (row == 0 && col == 0 && !caps_.home.empty() && caps_.home.size() < best.size()) best = caps_.home;
    if (penRow_ >= 0) {
        std::string relative;
        if (vertical(penRow_, row, relative) && horizontal(row, penCol_, col, relative) &&
            relative.size() < best.size())
            best = std::move(relative);
    }
    out += best;
    penRow_ = row;
    penCol_ = col;
}

void ScreenWriter::pen(std::uint8_t attr, std::string& out) {
    if (penAttr_ == attr) return;
    const int f = attr & 0x0F, b = attr >> 4;
    const bool bright = caps_.boldForBright && (f & 8);
    const bool wasBright = penAttr_ >= 0 && caps_.boldForBright && (penAttr_ & 8);
    int oldF = penAttr_ >= 0 ? penAttr_ & 0x0F : -1;
    int oldB = penAttr_ >= 0 ? penAttr_ >> 4 : -1;
    // Bold has no code of its own to end it: every attribute goes, then the
    // colours come again.
    if (penAttr_ < 0 || (wasBright && !bright)) {
        out += caps_.reset;
        oldF = oldB = -1;
        if (bright) out += caps_.bold;
    } else if (bright && !wasBright) {
        out += caps_.bold;
    }
    // Only what the terminal tells apart counts as a change.
    if (oldF < 0 || caps_.fg[f] != caps_.fg[oldF]) out += caps_.fg[f];
    if (oldB < 0 || caps_.bg[b] != caps_.bg[oldB]) out += caps_.bg[b];
    penAttr_ = attr;
}

void ScreenWriter::write(const Frame& frame, std::string& out) {
    if (frame.rows != rows_ || frame.cols != cols_) {
        const bool titleKnown = titleKnown_;
        forget();
        titleKnown_ = titleKnown;  // a resize keeps the title
        rows_ = frame.rows;
        cols_ = frame.cols;
        for (auto& c : cache_) c.clear();
    }
    const std::size_t n = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_);
    if (frame.cells.size() < n) return;  // not a frame of this size

    if (fresh_) {
        // Every cell is written, black where nothing else goes: erasing
        // does not paint the background black on every terminal.
        pen(0x00, out);
        out += caps_.clear;
        if (caps_.clear.empty()) penRow_ = penCol_ = -1;
        else penRow_ = penCol_ = 0;
        shown_.assign(n, Cell{});
    }
    const std::size_t width = static_cast<std::size_t>(cols_);
    for (int r = 0; r < rows_; ++r) {
        const Cell* want = frame.cells.data() + static_cast<std::size_t>(r) * width;
        Cell* shown = shown_.data() + static_cast<std::size_t>(r) * width;
        if (!fresh_ && std::memcmp(want, shown, width * sizeof(Cell)) == 0) continue;
        for (int c = 0; c < cols_; ++c) {
            if (!fresh_ && want[c] == shown[c]) continue;
            if (caps_.skipLastCell && r == rows_ - 1 && c == cols_ - 1) continue;
            moveTo(r, c, out);
            pen(want[c].attr, out);
            out += glyphs_[want[c].ch];
            shown[c] = want[c];
            if (++penCol_ >= cols_) penRow_ = penCol_ = -1;  // a wrap may be pending
        }
    }
    fresh_ = false;

    const Cursor& cur = frame.cursor;
    if (cur.visible && cur.row >= 0 && cur.col >= 0 && cur.row < rows_ && cur.col < cols_) {
        moveTo(cur.row, cur.col, out);
        if (cursorShown_ != 1) out += caps_.cursorOn;
        cursorShown_ = 1;
    } else if (caps_.cursorOff.empty()) {
        // A cursor that cannot be hidden waits in the corner, out of the
        // picture's way, rather than where the last change was written.
        moveTo(rows_ - 1, cols_ - 1, out);
    } else if (cursorShown_ != 0) {
        out += caps_.cursorOff;
        cursorShown_ = 0;
    }

    const bool titleDue = titleKnown_ ? frame.title != titleShown_ : !frame.title.empty();
    if (titleDue && !caps_.titleBegin.empty()) {
        out += caps_.titleBegin;
        out += frame.title;
        out += caps_.titleEnd;
    }
    if (titleDue) {
        titleShown_ = frame.title;
        titleKnown_ = true;
    }
}

}  // namespace ic::host::tty
