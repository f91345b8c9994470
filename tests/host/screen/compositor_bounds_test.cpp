// The compositor at any size the terminal may claim: a frame covers at most
// kMostCols by kMostRows, its top left part, with the window centred there;
// the notice still tells the terminal's own size.
#include "host/screen/compositor.h"

#include <gtest/gtest.h>

#include <string>

namespace host::screen {
namespace {

std::string text(const Frame& f, int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(f.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(f.cols) + static_cast<std::size_t>(c)].ch);
    return s;
}

device::ConsoleModel console() {
    device::ConsoleModel m;  // an 80 by 25 window
    m.setCursorInfo(25, false);
    m.setCursorPosition(0, 0);
    for (const char ch : std::string("Corner")) m.write(static_cast<unsigned char>(ch));
    return m;
}

TEST(CompositorBounds, AHugeTerminalIsComposedAsItsTopLeftPart) {
    const device::ConsoleModel m = console();
    for (const int side : {kMostCols + 1, 20000, 65535}) {
        Composition c;
        compose(m, Target(side, side, "status"), c);
        const Frame f = c.frame();
        ASSERT_EQ(f.rows, kMostRows) << side;
        ASSERT_EQ(f.cols, kMostCols) << side;
        ASSERT_EQ(f.cells.size(), static_cast<std::size_t>(kMostRows) * kMostCols);
        // Centred in what is composed: (1024 - 80) / 2 and (512 - 25) / 2.
        EXPECT_EQ(text(f, 243, 472, 6), "Corner") << side;
        EXPECT_EQ(text(f, kMostRows - 1, 0, 6), "status") << side;
    }
    // One side huge, the other as terminals have it.
    Composition c;
    compose(m, Target(40, 65535), c);
    EXPECT_EQ(c.frame().rows, 40);
    EXPECT_EQ(c.frame().cols, kMostCols);
    EXPECT_EQ(text(c.frame(), 7, 472, 6), "Corner");
}

TEST(CompositorBounds, TheNoticeTellsTheTerminalsOwnSize) {
    const device::ConsoleModel m = console();
    Composition c;
    compose(m, Target(10, 65535, "", true, "Enlarge"), c);
    ASSERT_TRUE(c.notice());
    const Frame f = c.frame();
    const std::string sizes = "needs 80x25, has 65535x10";
    EXPECT_EQ(text(f, 5, (f.cols - static_cast<int>(sizes.size())) / 2, static_cast<int>(sizes.size())), sizes);
}

}  // namespace
}  // namespace host::screen
