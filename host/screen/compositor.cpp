#include "host/screen/compositor.h"

#include <algorithm>

#include "host/screen/glyphs.h"
#include "host/screen/notice.h"

namespace host::screen {

namespace {

// The rest of the terminal; the status line is in the notice's grey on
// black (host/screen/notice.h).
const TerminalCell kBlack{' ', 0x00};

void putText(std::vector<TerminalCell>& cells, int cols, int row, int left, std::string_view text) {
    const int n = std::min(static_cast<int>(text.size()), cols - left);
    TerminalCell* at = cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                       static_cast<std::size_t>(left);
    for (int x = 0; x < n; ++x) at[x] = TerminalCell{static_cast<unsigned char>(text[static_cast<std::size_t>(x)]), kNoticeAttr};
}

}  // namespace

Frame Composition::frame() const {
    Frame f;
    f.rows = rows_;
    f.cols = cols_;
    f.cells = cells_;
    f.cursor = cursor_;
    f.title = title_;
    f.changedRows = changed_;
    f.bell = bell_;
    return f;
}

void compose(const device::ConsoleModel& device, const Target& target, Composition& c) {
    const int rows = std::clamp(target.rows, 0, kMostRows), cols = std::clamp(target.cols, 0, kMostCols);
    const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const device::Rect& w = device.window();
    const bool fits = w.width() <= cols && w.height() <= rows;

    // Title and bell come along with either picture.
    if (device.title() != c.titleSource_ || target.utf8 != c.titleUtf8_) {
        c.titleSource_ = device.title();
        c.titleUtf8_ = target.utf8;
        c.title_ = titleBytes(c.titleSource_, target.utf8);
    }
    c.bell_ = device.bells() != c.bells_;
    c.bells_ = device.bells();

    const bool whole = !c.composed_ || c.notice_ || !fits || rows != c.rows_ || cols != c.cols_ ||
                       &device != c.device_ || device.history() != c.history_ || w != c.window_ ||
                       target.status != c.status_;
    c.rows_ = rows;
    c.cols_ = cols;
    c.device_ = &device;
    c.history_ = device.history();
    c.window_ = w;
    c.status_ = target.status;
    c.changed_.assign(static_cast<std::size_t>(rows), whole ? 1 : 0);
    if (whole) c.cells_.assign(size, kBlack);

    if (!fits) {
        // The sizes as the terminal says them, the lines on the part composed.
        for (const NoticeLine& line : noticeLines(CellSize{w.width(), w.height()}, CellSize{target.cols, target.rows},
                                                  CellSize{cols, rows}, target.plea))
            putText(c.cells_, cols, line.row, line.col, line.text);
        c.cursor_ = Cursor{};
        c.notice_ = true;
        c.composed_ = false;  // the window is composed whole once it fits
        c.changes_ = device.changes();
        return;
    }

    // The window centred; of it, only the rows the device changed since the
    // last compose are copied, and only those are flagged.
    const int left = (cols - w.width()) / 2, top = (rows - w.height()) / 2;
    for (int y = 0; y < w.height(); ++y) {
        if (!whole && device.rowChangedAt(w.top + y) <= c.changes_) continue;
        c.changed_[static_cast<std::size_t>(top + y)] = 1;
        TerminalCell* row = c.cells_.data() + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(cols) +
                            static_cast<std::size_t>(left);
        const device::Cell* from = &device.cell(w.left, w.top + y);
        for (int x = 0; x < w.width(); ++x)
            row[x] = TerminalCell{from[x].ch, static_cast<std::uint8_t>(from[x].attr & 0xFF)};
    }
    if (whole && top + w.height() < rows) putText(c.cells_, cols, rows - 1, 0, target.status);

    // The model's desktop-window state (pixel position, show state, full
    // screen) means nothing on a terminal: it is left unshown.
    const int cx = device.cursorX() - w.left, cy = device.cursorY() - w.top;
    c.cursor_.visible = device.cursorVisible() && cx >= 0 && cy >= 0 && cx < w.width() && cy < w.height();
    c.cursor_.row = top + cy;
    c.cursor_.col = left + cx;
    c.notice_ = false;
    c.composed_ = true;
    c.changes_ = device.changes();
}

}  // namespace host::screen
