// The too-small notice's layout, which the compositor and the real Windows
// console's host both draw: the one the compositor composes, cell for cell,
// is the lines the layout gives, in the notice's grey on black.
#include "host/screen/notice.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/screen/compositor.h"

namespace host::screen {
namespace {

TEST(Notice, ThePleaAboveTheSizesCentredOrTheSizesAloneOnOneRow) {
    const std::vector<NoticeLine> two = noticeLines(CellSize{30, 31}, CellSize{40, 10}, CellSize{40, 10}, "Enlarge it");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].text, "Enlarge it");
    EXPECT_EQ(two[0].row, 4);
    EXPECT_EQ(two[0].col, 15);
    EXPECT_EQ(two[1].text, "needs 30x31, has 40x10");
    EXPECT_EQ(two[1].row, 5);
    EXPECT_EQ(two[1].col, 9);

    const std::vector<NoticeLine> one = noticeLines(CellSize{30, 31}, CellSize{12, 1}, CellSize{12, 1}, "Enlarge it");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, "needs 30x31,");  // cut to the width
    EXPECT_EQ(one[0].row, 0);
    EXPECT_EQ(one[0].col, 0);

    EXPECT_TRUE(noticeLines(CellSize{30, 31}, CellSize{12, 0}, CellSize{12, 0}, "Enlarge it").empty());
}

TEST(Notice, TheSizesAreTheScreensOwnWhereOnlyPartOfItIsShown) {
    const std::vector<NoticeLine> lines =
        noticeLines(CellSize{80, 25}, CellSize{2000, -3}, CellSize{1024, 10}, "Enlarge it");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "needs 80x25, has 2000x0");
    EXPECT_EQ(lines[1].col, (1024 - 23) / 2);
}

// What the Windows host draws from the layout: a black screen, the lines
// on it in the notice's attribute.
std::vector<TerminalCell> drawn(CellSize needs, CellSize has, std::string_view plea) {
    std::vector<TerminalCell> cells(static_cast<std::size_t>(has.cols) * static_cast<std::size_t>(has.rows),
                                    TerminalCell{' ', 0x00});
    for (const NoticeLine& line : noticeLines(needs, has, has, plea))
        for (std::size_t i = 0; i < line.text.size(); ++i)
            cells[static_cast<std::size_t>(line.row * has.cols + line.col) + i] =
                TerminalCell{static_cast<unsigned char>(line.text[i]), kNoticeAttr};
    return cells;
}

TEST(Notice, IsWhatTheCompositorComposesForATerminalTooSmall) {
    struct Case {
        CellSize needs, has;
    };
    for (const Case& k : {Case{{30, 31}, {40, 10}}, Case{{50, 25}, {20, 3}}, Case{{30, 31}, {7, 1}},
                          Case{{30, 31}, {29, 31}}, Case{{30, 31}, {60, 30}}}) {
        device::ConsoleModel m;
        m.setWindow(device::Rect{0, 0, k.needs.cols - 1, k.needs.rows - 1});
        Composition c;
        compose(m, Target(k.has.rows, k.has.cols, "a status line", true, "Enlarge the window"), c);
        ASSERT_TRUE(c.notice());
        const Frame f = c.frame();
        const std::vector<TerminalCell> composed(f.cells.begin(), f.cells.end());
        EXPECT_EQ(composed, drawn(k.needs, k.has, "Enlarge the window"))
            << "a window of " << k.needs.cols << "x" << k.needs.rows << " on " << k.has.cols << "x" << k.has.rows;
    }
}

}  // namespace
}  // namespace host::screen
