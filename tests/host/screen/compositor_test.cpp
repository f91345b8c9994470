// The compositor: the console window centred on a terminal of any size, the
// status line, the too-small notice, and its record of which rows changed.
#include "host/screen/compositor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace host::screen {
namespace {

// A console of w by h cells whose window is the whole buffer, blank grey on
// black, with its cursor hidden.
device::ConsoleModel console(int w, int h) {
    device::ConsoleModel m;
    m.setWindow(device::Rect{0, 0, 0, 0});
    m.setBufferSize(w, h);
    m.setWindow(device::Rect{0, 0, w - 1, h - 1});
    m.setCursorInfo(25, false);
    m.setOutputMode(device::kProcessedOutput);
    return m;
}

void writeAt(device::ConsoleModel& m, int x, int y, const std::string& text, std::uint16_t attr = 0x0E) {
    m.setCursorPosition(x, y);
    m.setAttribute(attr);
    for (const char ch : text) m.write(static_cast<unsigned char>(ch));
}

std::string rowText(const Frame& f, int row) {
    std::string s;
    for (int c = 0; c < f.cols; ++c) s += static_cast<char>(f.cells[static_cast<std::size_t>(row * f.cols + c)].ch);
    return s;
}

std::uint8_t attrAt(const Frame& f, int row, int col) {
    return f.cells[static_cast<std::size_t>(row * f.cols + col)].attr;
}

std::string flagged(const Frame& f) {
    std::string s;
    for (const std::uint8_t r : f.changedRows) s += r ? '1' : '0';
    return s;
}

TEST(Compositor, CentresTheWindowOnBlack) {
    device::ConsoleModel m = console(4, 2);
    writeAt(m, 0, 0, "ab");
    writeAt(m, 3, 1, "z", 0x1F);
    Composition c;
    compose(m, Target(4, 8), c);
    const Frame f = c.frame();
    ASSERT_EQ(f.rows, 4);
    ASSERT_EQ(f.cols, 8);
    // (8 - 4) / 2 = 2 columns and (4 - 2) / 2 = 1 row before the window.
    EXPECT_EQ(rowText(f, 0), "        ");
    EXPECT_EQ(rowText(f, 1), "  ab    ");
    EXPECT_EQ(rowText(f, 2), "     z  ");
    EXPECT_EQ(rowText(f, 3), "        ");
    EXPECT_EQ(attrAt(f, 1, 2), 0x0E);
    EXPECT_EQ(attrAt(f, 2, 5), 0x1F);
    EXPECT_EQ(attrAt(f, 0, 0), 0x00) << "outside the window is black";
    EXPECT_EQ(attrAt(f, 1, 1), 0x00);
    EXPECT_FALSE(c.notice());
}

TEST(Compositor, TheCursorShowsOnlyInsideTheWindow) {
    device::ConsoleModel m = console(4, 2);
    m.setCursorInfo(25, true);
    m.setCursorPosition(3, 1);
    Composition c;
    compose(m, Target(6, 10), c);
    EXPECT_TRUE(c.frame().cursor.visible);
    EXPECT_EQ(c.frame().cursor.row, 2 + 1);
    EXPECT_EQ(c.frame().cursor.col, 3 + 3);

    // A window inside a larger buffer: a cursor in the buffer but outside
    // the window is not on the terminal.
    m.setBufferSize(8, 4);
    m.setWindow(device::Rect{4, 2, 7, 3});
    m.setCursorPosition(1, 1);
    compose(m, Target(6, 10), c);
    EXPECT_FALSE(c.frame().cursor.visible);
    m.setCursorPosition(5, 3);
    compose(m, Target(6, 10), c);
    EXPECT_TRUE(c.frame().cursor.visible);
    EXPECT_EQ(c.frame().cursor.row, 2 + 1);
    EXPECT_EQ(c.frame().cursor.col, 3 + 1);

    m.setCursorInfo(25, false);
    compose(m, Target(6, 10), c);
    EXPECT_FALSE(c.frame().cursor.visible);
}

TEST(Compositor, TheStatusLineTakesTheLastRowBelowTheWindow) {
    device::ConsoleModel m = console(4, 2);
    Composition c;
    compose(m, Target(5, 6, "End of it all"), c);
    EXPECT_EQ(rowText(c.frame(), 4), "End of") << "cut to the terminal's width";
    EXPECT_EQ(attrAt(c.frame(), 4, 0), 0x07);
    // Where the window reaches the last row, the window wins.
    compose(m, Target(2, 6, "End"), c);
    EXPECT_EQ(rowText(c.frame(), 1), "      ");
    // And no status: black.
    compose(m, Target(5, 6), c);
    EXPECT_EQ(rowText(c.frame(), 4), "      ");
}

TEST(Compositor, ATerminalTooSmallShowsTheSizeNeeded) {
    device::ConsoleModel m = console(30, 31);
    m.setCursorInfo(25, true);
    Composition c;
    compose(m, Target(10, 40, {}, true, "Enlarge it"), c);
    const Frame f = c.frame();
    EXPECT_TRUE(c.notice());
    EXPECT_FALSE(f.cursor.visible);
    // Two lines, each centred, in the middle rows.
    EXPECT_EQ(rowText(f, 4), std::string(15, ' ') + "Enlarge it" + std::string(15, ' '));
    EXPECT_EQ(rowText(f, 5), std::string(9, ' ') + "needs 30x31, has 40x10" + std::string(9, ' '));
    EXPECT_EQ(flagged(f), "1111111111");

    // One row: the sizes alone, cut to the width.
    compose(m, Target(1, 12), c);
    EXPECT_EQ(rowText(c.frame(), 0), "needs 30x31,");

    // Large enough again: the window, composed whole.
    compose(m, Target(31, 30), c);
    EXPECT_FALSE(c.notice());
    EXPECT_TRUE(c.frame().cursor.visible);
    EXPECT_EQ(flagged(c.frame()), std::string(31, '1'));
}

// After a first compose, each change to the device or the target, and the
// rows it must flag as composed anew.
struct ChangeCase {
    const char* name;
    std::function<void(device::ConsoleModel&)> change;
    const char* flags;    // the terminal's 4 rows; the window is rows 1 and 2
    int rows = 4;         // the terminal's size after the change
    const char* status = "";
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RecordOfChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RecordOfChange, FlagsTheRowsThatMayDiffer) {
    const ChangeCase& k = GetParam();
    device::ConsoleModel m = console(4, 2);
    writeAt(m, 0, 0, "ab");
    Composition c;
    compose(m, Target(4, 8), c);
    EXPECT_EQ(flagged(c.frame()), "1111") << "the first frame is whole";
    k.change(m);
    compose(m, Target(k.rows, 8, k.status), c);
    EXPECT_EQ(flagged(c.frame()), k.flags);
    // And the cells are what the device shows now, wherever flagged or not.
    const device::Rect& w = m.window();
    const int top = (k.rows - w.height()) / 2, left = (8 - w.width()) / 2;
    for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x)
            EXPECT_EQ(c.frame().cells[static_cast<std::size_t>((top + y) * 8 + left + x)].ch,
                      m.cell(w.left + x, w.top + y).ch)
                << "at " << x << "," << y;
}

const ChangeCase kChanges[] = {
    {"nothing", [](device::ConsoleModel&) {}, "0000"},
    {"the_cursor_alone", [](device::ConsoleModel& m) { m.setCursorPosition(2, 1); }, "0000"},
    {"one_cell_of_the_second_row", [](device::ConsoleModel& m) { writeAt(m, 1, 1, "x"); }, "0010"},
    // A row written counts as changed even when its cells stay the same:
    // the flags say where cells may differ, and the writer finds no bytes.
    {"a_cell_written_again_as_it_was", [](device::ConsoleModel& m) { writeAt(m, 0, 0, "a"); }, "0100"},
    {"a_scroll", [](device::ConsoleModel& m) { m.scrollUp(); }, "0110"},
    {"the_window_moved_inside_the_buffer",
     [](device::ConsoleModel& m) {
         m.setBufferSize(4, 3);
         m.setWindow(device::Rect{0, 1, 3, 2});
     },
     "1111"},
    {"another_model_of_the_same_cells", [](device::ConsoleModel& m) { m = device::ConsoleModel(m); }, "1111"},
    {"the_terminal_grew", [](device::ConsoleModel&) {}, "111111", 6},
    {"a_status_line", [](device::ConsoleModel&) {}, "1111", 4, "Hi"},
};

INSTANTIATE_TEST_SUITE_P(Changes, RecordOfChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Compositor, ForgetComposesTheWholeWindowAgain) {
    device::ConsoleModel m = console(4, 2);
    Composition c;
    compose(m, Target(4, 8), c);
    c.forget();
    compose(m, Target(4, 8), c);
    EXPECT_EQ(flagged(c.frame()), "1111");
}

TEST(Compositor, TitleAndBell) {
    device::ConsoleModel m = console(4, 2);
    m.setTitle(std::string("Gobbla \x01\x07\xDB", 10));
    Composition c;
    compose(m, Target(4, 8), c);
    // Control bytes cannot travel in a title sequence; code page 437
    // letters go as UTF-8 on a UTF-8 terminal, as '?' elsewhere.
    EXPECT_EQ(c.frame().title, "Gobbla \u2588");
    compose(m, Target(4, 8, {}, false), c);
    EXPECT_EQ(c.frame().title, "Gobbla ?");
    EXPECT_FALSE(c.frame().bell);

    m.write(0x07);  // processed output: the bell rings
    compose(m, Target(4, 8), c);
    EXPECT_TRUE(c.frame().bell);
    compose(m, Target(4, 8), c);
    EXPECT_FALSE(c.frame().bell) << "a bell rings once";
}

}  // namespace
}  // namespace host::screen
