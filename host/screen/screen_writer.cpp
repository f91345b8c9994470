#include "host/screen/screen_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/terminfo/parameters.h"

namespace host::screen {

namespace {

enum Motion { kHpa, kVpa, kCuf, kCub, kCud, kCuu };


}  // namespace

Capabilities xtermCapabilities() {
    Capabilities c;
    c.clear = "\033[H\033[2J";
    c.cup = "\033[%i%p1%d;%p2%dH";
    c.home = "\033[H";
    c.cr = "\r";
    c.hpa = "\033[%i%p1%dG";
    c.vpa = "\033[%i%p1%dd";
    c.cuf = "\033[%p1%dC";
    c.cub = "\033[%p1%dD";
    c.cud = "\033[%p1%dB";
    c.cuu = "\033[%p1%dA";
    c.cuf1 = "\033[C";
    c.cub1 = "\b";
    c.cud1 = "\n";
    c.cuu1 = "\033[A";
    c.cursorOff = "\033[?25l";
    c.cursorOn = "\033[?12l\033[?25h";
    c.reset = "\033(B\033[m";
    c.bold = "\033[1m";
    for (int i = 0; i < 16; ++i) {
        const int ansi = ansiColour(i);
        const std::string n = std::to_string(ansi & 7);
        c.fg[i] = (ansi < 8 ? "\033[3" : "\033[9") + n + "m";
        c.bg[i] = (ansi < 8 ? "\033[4" : "\033[10") + n + "m";
    }
    c.titleBegin = "\033]0;";
    c.titleEnd = "\007";
    c.bellSound = "\007";
    return c;
}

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
    static const std::string kNoWay;
    std::vector<std::string>& cache = cache_[which];
    if (n < 0 || static_cast<std::size_t>(n) >= cache.size()) return kNoWay;  // never on the screen
    std::string& s = cache[static_cast<std::size_t>(n)];
    if (s.empty()) {
        const std::string* cap[] = {&caps_.hpa, &caps_.vpa, &caps_.cuf, &caps_.cub, &caps_.cud, &caps_.cuu};
        if (!cap[which]->empty()) terminfo::expand(s, *cap[which], {n});
    }
    return s;
}

namespace {

// One way to move, and what it costs in bytes; kNone: no way.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Way {
    std::size_t cost = kNone;
    int kind = 0;
    void consider(std::size_t c, int k) {
        if (c < cost) cost = c, kind = k;
    }
};

std::size_t times(const std::string& piece, int n) {
    return piece.empty() ? kNone : piece.size() * static_cast<std::size_t>(n);
}

std::size_t sizeOf(const std::string& s) { return s.empty() ? kNone : s.size(); }

}  // namespace

// Rows only, the column staying: the cheapest way, appended to out. False
// when the terminal has none.
bool ScreenWriter::vertical(int from, int to, std::string& out) const {
    if (from == to) return true;
    const bool down = to > from;
    const int n = down ? to - from : from - to;
    const std::string& many = withParameter(down ? kCud : kCuu, n);
    const std::string& absolute = withParameter(kVpa, to);
    const std::string& one = down ? caps_.cud1 : caps_.cuu1;
    Way w;
    w.consider(sizeOf(many), 0);
    w.consider(sizeOf(absolute), 1);
    w.consider(times(one, n), 2);
    if (w.cost == kNone) return false;
    if (w.kind == 0) out += many;
    else if (w.kind == 1) out += absolute;
    else for (int i = 0; i < n; ++i) out += one;
    return true;
}

// What writing the cells of row from column a up to b again costs: the
// same bytes show the same cells, in the pen they were written in. kNone
// where a cell shows another colour, or once it costs limit or more.
std::size_t ScreenWriter::againCost(int row, int a, int b, std::size_t limit) const {
    if (penAttr_ < 0) return kNone;
    const TerminalCell* cells = shown_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_);
    std::size_t cost = 0;
    for (int c = a; c < b; ++c) {
        if (cells[c].attr != penAttr_) return kNone;
        cost += glyphs_[cells[c].ch].size();
        if (cost >= limit) return kNone;
    }
    return cost;
}

void ScreenWriter::again(int row, int a, int b, std::string& out) const {
    const TerminalCell* cells = shown_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_);
    for (int c = a; c < b; ++c) out += glyphs_[cells[c].ch];
}

// Columns only, on row: the cheapest way, appended to out. The cells
// passed over are shown ones, unchanged. False when the terminal has none.
bool ScreenWriter::horizontal(int row, int from, int to, std::string& out) const {
    if (from == to) return true;
    enum { kMany, kOnes, kAgain, kAbsolute, kCrMany, kCrOnes, kCrAgain, kCr };
    Way w;
    const int n = to > from ? to - from : from - to;
    const std::string& many = withParameter(to > from ? kCuf : kCub, n);
    const std::string& one = to > from ? caps_.cuf1 : caps_.cub1;
    w.consider(sizeOf(many), kMany);
    w.consider(times(one, n), kOnes);
    if (to > from) w.consider(againCost(row, from, to, w.cost), kAgain);
    const std::string& absolute = withParameter(kHpa, to);
    w.consider(sizeOf(absolute), kAbsolute);
    const std::string* fromStart = nullptr;
    if (!caps_.cr.empty() && caps_.cr.size() < w.cost) {
        const std::size_t cr = caps_.cr.size();
        if (to == 0) {
            w.consider(cr, kCr);
        } else {
            fromStart = &withParameter(kCuf, to);
            if (!fromStart->empty()) w.consider(cr + fromStart->size(), kCrMany);
            if (const std::size_t ones = times(caps_.cuf1, to); ones != kNone) w.consider(cr + ones, kCrOnes);
            if (w.cost > cr) {
                const std::size_t a = againCost(row, 0, to, w.cost - cr);
                if (a != kNone) w.consider(cr + a, kCrAgain);
            }
        }
    }
    if (w.cost == kNone) return false;
    switch (w.kind) {
    case kMany: out += many; break;
    case kOnes: for (int i = 0; i < n; ++i) out += one; break;
    case kAgain: again(row, from, to, out); break;
    case kAbsolute: out += absolute; break;
    case kCrMany: out += caps_.cr; out += *fromStart; break;
    case kCrOnes: out += caps_.cr; for (int i = 0; i < to; ++i) out += caps_.cuf1; break;
    case kCrAgain: out += caps_.cr; again(row, 0, to, out); break;
    default: out += caps_.cr; break;
    }
    return true;
}

void ScreenWriter::moveTo(int row, int col, std::string& out) {
    if (penRow_ == row && penCol_ == col) return;
    std::string& best = absolute_;
    best.clear();
    terminfo::expand(best, caps_.cup, {row, col});
    if (row == 0 && col == 0 && !caps_.home.empty() && caps_.home.size() < best.size()) best = caps_.home;
    if (penRow_ >= 0) {
        std::string& relative = relative_;
        relative.clear();
        if (vertical(penRow_, row, relative) && horizontal(row, penCol_, col, relative) &&
            relative.size() < best.size()) {
            out += relative;
            penRow_ = row;
            penCol_ = col;
            return;
        }
    }
    out += best;
    penRow_ = row;
    penCol_ = col;
}

void ScreenWriter::pen(std::uint8_t attr, std::string& out) {
    if (penAttr_ == attr) return;
    const int f = attr & 0x0F, b = attr >> 4;
    // Bright text drawn bold, where the colours cannot show it (and the
    // terminal has bold); colour codes only where there are colours.
    bool boldForBright = false, coloured = true;
    switch (caps_.colours) {
    case ColourScheme::kSixteen: break;
    case ColourScheme::kEight: boldForBright = !caps_.bold.empty(); break;
    case ColourScheme::kNone:
    case ColourScheme::kMonochrome:
        boldForBright = !caps_.bold.empty();
        coloured = false;
        break;
    }
    const bool bright = boldForBright && (f & 8);
    const bool wasBright = penAttr_ >= 0 && boldForBright && (penAttr_ & 8);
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
    if (coloured && (oldF < 0 || caps_.fg[f] != caps_.fg[oldF])) out += caps_.fg[f];
    if (coloured && (oldB < 0 || caps_.bg[b] != caps_.bg[oldB])) out += caps_.bg[b];
    penAttr_ = attr;
}

void ScreenWriter::write(const Frame& frame, std::string& out) {
    if (frame.rows != rows_ || frame.cols != cols_) {
        const bool titleKnown = titleKnown_;
        forget();
        titleKnown_ = titleKnown;  // a resize keeps the title
        rows_ = frame.rows;
        cols_ = frame.cols;
        // Every count and place a motion can take on this screen.
        const std::size_t most = static_cast<std::size_t>(rows_ > cols_ ? rows_ : cols_) + 1;
        for (auto& c : cache_) c.assign(most, std::string());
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
        shown_.assign(n, TerminalCell{});
    }
    const std::size_t width = static_cast<std::size_t>(cols_);
    const bool someRows = !fresh_ && frame.changedRows.size() >= static_cast<std::size_t>(rows_);
    for (int r = 0; r < rows_; ++r) {
        if (someRows && frame.changedRows[static_cast<std::size_t>(r)] == 0) continue;
        const TerminalCell* want = frame.cells.data() + static_cast<std::size_t>(r) * width;
        TerminalCell* shown = shown_.data() + static_cast<std::size_t>(r) * width;
        if (!fresh_ && std::memcmp(want, shown, width * sizeof(TerminalCell)) == 0) continue;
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
    if (frame.bell) out += caps_.bellSound;
}

}  // namespace host::screen
