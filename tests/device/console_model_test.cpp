// The console model's change tracking: every change of cells marks the
// rows it touched and nothing else, a refused or cell-less call marks none,
// and a model made, copied or assigned starts a history of its own. A host
// copies only the marked rows, so a row left unmarked stays stale on screen.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "device/console_model.h"

namespace {

using device::ConsoleModel;
using device::Rect;

void writeText(ConsoleModel& m, int x, int y, const std::string& text) {
    m.setCursorPosition(x, y);
    for (const char ch : text) m.write(static_cast<unsigned char>(ch));
}

std::set<int> allRows(int n) {
    std::set<int> s;
    for (int y = 0; y < n; ++y) s.insert(y);
    return s;
}

struct ChangeCase {
    const char* name;
    std::function<void(ConsoleModel&)> before;  // not counted
    std::function<void(ConsoleModel&)> change;
    std::set<int> rows;                          // the rows it must mark
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RowsChanged : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RowsChanged, MarksExactlyTheRowsWhoseCellsChanged) {
    const ChangeCase& c = GetParam();
    ConsoleModel m;  // 80 by 300
    if (c.before) c.before(m);
    const std::uint64_t seen = m.changes();
    c.change(m);
    std::set<int> marked;
    for (int y = 0; y < m.bufferHeight(); ++y)
        if (m.rowChangedAt(y) > seen) marked.insert(y);
    EXPECT_EQ(marked, c.rows);
    // The count moves exactly when some row is marked.
    EXPECT_EQ(m.changes() > seen, !c.rows.empty());
}

const ChangeCase kChanges[] = {
    {"a_character", nullptr, [](ConsoleModel& m) { writeText(m, 5, 3, "x"); }, {3}},
    {"a_tab", nullptr, [](ConsoleModel& m) { writeText(m, 5, 3, "\t"); }, {3}},
    // The wrap moves the cursor, not any cell of the next row.
    {"the_last_column_wraps", nullptr, [](ConsoleModel& m) { writeText(m, 79, 3, "x"); }, {3}},
    {"a_line_feed_moves_the_cursor_only", nullptr, [](ConsoleModel& m) { writeText(m, 5, 3, "\r\n\b\a"); }, {}},
    {"a_line_feed_on_the_last_row_scrolls_all", nullptr,
     [](ConsoleModel& m) { writeText(m, 5, 299, "\n"); }, allRows(300)},
    {"a_line_feed_without_processed_output_is_a_character",
     [](ConsoleModel& m) { m.setOutputMode(device::kWrapAtEol); },
     [](ConsoleModel& m) { writeText(m, 5, 299, "\n"); }, {299}},
    // 10 cells of row 3, all of row 4, 10 of row 5.
    {"a_fill_over_three_rows", nullptr, [](ConsoleModel& m) { m.fillCharacter('x', 100, 70, 3); }, {3, 4, 5}},
    {"an_attribute_fill_to_the_end", nullptr, [](ConsoleModel& m) { m.fillAttribute(0x1E, 1000, 0, 298); },
     {298, 299}},
    {"a_refused_fill", nullptr,
     [](ConsoleModel& m) {
         m.fillCharacter('x', 10, 80, 3);
         m.fillAttribute(0x1E, 10, 0, 300);
         m.fillCharacter('x', 0, 0, 0);
     },
     {}},
    {"a_scroll", nullptr, [](ConsoleModel& m) { m.scrollUp(); }, allRows(300)},
    {"a_new_buffer_size", nullptr, [](ConsoleModel& m) { ASSERT_TRUE(m.setBufferSize(90, 40)); }, allRows(40)},
    {"a_refused_buffer_size", nullptr, [](ConsoleModel& m) { ASSERT_FALSE(m.setBufferSize(10, 10)); }, {}},
    {"cursor_window_attribute_title_and_mode", nullptr,
     [](ConsoleModel& m) {
         m.setCursorPosition(7, 7);
         m.setCursorInfo(50, false);
         ASSERT_TRUE(m.setWindow(Rect{0, 5, 79, 29}));
         m.setAttribute(0x1E);
         m.setTitle("t");
         m.setOutputMode(0);
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Model, RowsChanged, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelHistory, IsNewForEveryModelMadeCopiedOrAssignedAndKeptThroughChanges) {
    ConsoleModel a;
    const std::uint64_t h = a.history();
    writeText(a, 0, 0, "changes");
    a.scrollUp();
    EXPECT_EQ(a.history(), h);

    ConsoleModel b;
    const ConsoleModel copy = a;
    EXPECT_NE(b.history(), h);
    EXPECT_NE(copy.history(), h);
    EXPECT_NE(copy.history(), b.history());
    // The copy holds the same cells and counts, under a history of its own.
    EXPECT_EQ(copy.cells(), a.cells());
    EXPECT_EQ(copy.changes(), a.changes());

    const std::uint64_t before = b.history();
    b = a;
    EXPECT_NE(b.history(), before);
    EXPECT_NE(b.history(), h);
    EXPECT_EQ(b.cells(), a.cells());
}

}  // namespace
