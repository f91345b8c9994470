// The screen writer, byte for byte, on capability strings of the test's
// own: motions as an xterm takes them (cup "\e[R;CH", hpa "\e[CG", vpa
// "\e[Rd", cuf cub cud cuu "\e[NC" "\e[ND" "\e[NB" "\e[NA", cuf1 "\e[C",
// cub1 BS, cud1 LF, cuu1 "\e[A", cr CR, home "\e[H"), colours and the rest
// as short marks that read plainly in an expectation ({0} all attributes
// off, {F7} text colour 7, {B1} background 1, {!} bold, {clr} clear, {T...}
// the title). Each case is a run of frames from a fresh writer; each frame
// names the bytes it must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>

#include "host/screen/screen_writer.h"

namespace host::screen {
namespace {

Capabilities fakeCaps() {
    Capabilities c = xtermCapabilities();  // its motions
    c.clear = "{clr}";
    c.cursorOff = "{hide}";
    c.cursorOn = "{show}";
    c.reset = "{0}";
    c.bold = "{!}";
    for (int i = 0; i < 16; ++i) {
        char f[8], b[8];
        std::snprintf(f, sizeof f, "{F%x}", i);
        std::snprintf(b, sizeof b, "{B%x}", i);
        c.fg[i] = f;
        c.bg[i] = b;
    }
    c.titleBegin = "{T";
    c.titleEnd = "}";
    c.bellSound = "{bel}";
    return c;
}

// An 8-colour terminal: bright text as bold, colours 8 to 15 as 0 to 7.
Capabilities eightColours() {
    Capabilities c = fakeCaps();
    for (int i = 8; i < 16; ++i) c.fg[i] = c.fg[i - 8], c.bg[i] = c.bg[i - 8];
    c.colours = ColourScheme::kEight;
    return c;
}

// Eight colours on a terminal without bold: bright is dark, nothing more.
Capabilities eightColoursNoBold() {
    Capabilities c = eightColours();
    c.bold.clear();
    return c;
}

// No colours, whatever strings the entry has: bright text bold alone.
Capabilities noColours() {
    Capabilities c = fakeCaps();
    c.colours = ColourScheme::kNone;
    return c;
}

// The user wants none: the same look.
Capabilities monochrome() {
    Capabilities c = fakeCaps();
    c.colours = ColourScheme::kMonochrome;
    return c;
}

// A cursor that cannot be hidden.
Capabilities cursorAlwaysShown() {
    Capabilities c = fakeCaps();
    c.cursorOff.clear();
    return c;
}

Capabilities lastCellScrolls() {
    Capabilities c = fakeCaps();
    c.skipLastCell = true;
    return c;
}

// Printable ASCII as itself; the block and the smiley as UTF-8.
std::array<std::string, 256> glyphs() {
    std::array<std::string, 256> g;
    for (int b = 0; b < 256; ++b) g[b] = b >= 0x20 && b < 0x7F ? std::string(1, static_cast<char>(b)) : "?";
    g[0xDB] = "\u2588";
    g[0x01] = "\u263A";
    return g;
}

// One frame: rows of text ('#' stands for the block 0xDB), rows of
// attributes (two hex digits a cell; none: every cell 07), the cursor
// (row, column) if visible, the title, and the bytes it must give.
struct Step {
    std::vector<std::string> text;
    std::vector<std::string> attrs;
    std::optional<std::pair<int, int>> cursor;
    std::string title;
    std::string bytes;
    bool forgetFirst = false;  // forget() before this frame
    std::string rows = "";  // the rows that may have changed, '1' a row; empty: all
    bool bell = false;      // the bell rings after the frame
};

struct WriterCase {
    const char* name;
    Capabilities (*caps)();
    std::vector<Step> steps;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

std::vector<TerminalCell> cellsOf(const Step& s) {
    std::vector<TerminalCell> cells;
    for (std::size_t r = 0; r < s.text.size(); ++r)
        for (std::size_t c = 0; c < s.text[r].size(); ++c) {
            TerminalCell cell;
            cell.ch = s.text[r][c] == '#' ? 0xDB : static_cast<unsigned char>(s.text[r][c]);
            cell.attr = s.attrs.empty()
                            ? 0x07
                            : static_cast<std::uint8_t>(std::stoi(s.attrs[r].substr(2 * c, 2), nullptr, 16));
            cells.push_back(cell);
        }
    return cells;
}

// Control bytes made visible, so a failure shows what differs.
std::string visible(const std::string& s) {
    std::string v;
    for (const char ch : s) {
        if (ch == '\033') v += "\\e";
        else if (ch == '\r') v += "\\r";
        else if (ch == '\n') v += "\\n";
        else if (ch == '\b') v += "\\b";
        else v += ch;
    }
    return v;
}

class Writer : public ::testing::TestWithParam<WriterCase> {};

TEST_P(Writer, SendsExactlyTheseBytes) {
    const WriterCase& wc = GetParam();
    ScreenWriter w(wc.caps(), glyphs());
    for (std::size_t i = 0; i < wc.steps.size(); ++i) {
        const Step& s = wc.steps[i];
        if (s.forgetFirst) w.forget();
        const std::vector<TerminalCell> cells = cellsOf(s);
        Frame f;
        f.rows = static_cast<int>(s.text.size());
        f.cols = static_cast<int>(s.text[0].size());
        f.cells = cells;
        if (s.cursor) f.cursor = Cursor{true, s.cursor->first, s.cursor->second};
        f.title = s.title;
        std::vector<std::uint8_t> rows;
        for (const char flag : s.rows) rows.push_back(flag == '1' ? 1 : 0);
        f.changedRows = rows;
        f.bell = s.bell;
        std::string out;
        w.write(f, out);
        EXPECT_EQ(visible(out), visible(s.bytes)) << "frame " << i;
    }
}

// A 3 by 10 screen of grey text, the first frame of most cases. The pen
// ends after the last column, where a wrap may be pending: unknown.
const std::vector<std::string> kScreen = {"Score: 10 ", "..........", "#        #"};
const std::string kScreenBytes =
    "{0}{F0}{B0}{clr}{F7}Score: 10 \033[2;1H..........\033[3;1H\u2588        \u2588{hide}";

const WriterCase kCases[] = {
    {"first_frame_clears_and_writes_every_cell", fakeCaps, {{kScreen, {}, {}, "", kScreenBytes}}},
    {"first_frame_in_colours",
     fakeCaps,
     {{{"ab", "cd"}, {"0e1e", "0000"}, {}, "",
       "{0}{F0}{B0}{clr}{Fe}a{B1}b\033[2;1H{F0}{B0}cd{hide}"}}},
    {"nothing_changed_nothing_sent", fakeCaps, {{kScreen, {}, {}, "", kScreenBytes}, {kScreen, {}, {}, "", ""}}},
    {"one_changed_cell",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 20 ", "..........", "#        #"}, {}, {}, "", "\033[1;8H2"}}},
    {"a_run_of_changed_cells",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 10 ", "..wxyz....", "#        #"}, {}, {}, "", "\033[2;3Hwxyz"}}},
    {"a_colour_change_inside_a_run",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 10 ", "..wxyzv...", "#        #"},
       {"07070707070707070707", "07070707e0e007070707", "07070707070707070707"},
       {},
       "",
       "\033[2;3Hwx{F0}{Be}yz{F7}{B0}v"}}},
    {"colour_alone_changes_a_cell",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {kScreen,
       {"07070707070707070707", "07070707070707070707", "08070707070707070708"},
       {},
       "",
       "\033[3;1H{F8}\u2588\033[8C\u2588"}}},
    // One unchanged cell between two changed ones: written again (one
    // byte), cheaper than any move over it.
    {"a_short_gap_is_written_again",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 10 ", "..w.y.....", "#        #"}, {}, {}, "", "\033[2;3Hw.y"}}},
    // ... unless it shows another colour than the pen has.
    {"a_gap_in_another_colour_is_moved_over",
     fakeCaps,
     {{kScreen, {"07070707070707070707", "07070707070707070707", "07070707070707070707"}, {}, "", kScreenBytes},
      {{"Score: 10 ", "..........", "#        #"},
       {"07070707070707070707", "07070e0e0e0707070707", "07070707070707070707"},
       {},
       "",
       "\033[2;3H{Fe}..."},
      {{"Score: 10 ", "..w.y.....", "#        #"},
       {"07070707070707070707", "0707070e070707070707", "07070707070707070707"},
       {},
       "",
       "\b\b\b{F7}w\033[Cy"}}},
    // Far along the row: the relative move (4 bytes) beats the absolute
    // one (6), the column move (4, a tie is not taken) and the cells (6).
    {"a_long_gap_is_a_relative_move",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 10 ", ".a......b.", "#        #"}, {}, {}, "", "\033[2;2Ha\033[6Cb"}}},
    // From the middle of a row to the start of the next: line feed and
    // carriage return, two bytes.
    {"start_of_the_next_row",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 1x ", "y.........", "#        #"}, {}, {}, "", "\033[1;9Hx\n\ry"}}},
    {"straight_down",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 1x ", ".........y", "#        #"}, {}, {}, "", "\033[1;9Hx\ny"}}},
    // Two rows up to the cursor: the relative move (4) beats cuu1 twice (6).
    {"cursor_shown_then_kept_then_hidden",
     fakeCaps,
     {{kScreen, {}, std::pair(1, 4), "", "{0}{F0}{B0}{clr}{F7}Score: 10 \033[2;1H..........\033[3;1H\u2588        \u2588\033[2;5H{show}"},
      {{"Score: 10 ", "..........", "#  x     #"}, {}, std::pair(1, 4), "", "\n\bx\033[A"},
      {{"Score: 10 ", "..........", "#  x     #"}, {}, std::pair(1, 4), "", ""},
      {{"Score: 10 ", "..........", "#  x     #"}, {}, {}, "", "{hide}"},
      {{"Score: 10 ", "..........", "#  x     #"}, {}, {}, "", ""},
      {{"Score: 10 ", "..........", "#  x     #"}, {}, std::pair(0, 0), "", "\033[H{show}"}}},
    {"the_cursor_goes_up",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 10 ", "..........", "#  x     #"}, {}, std::pair(0, 4), "", "\033[3;4Hx\033[2A{show}"}}},
    // Where it cannot be hidden it waits in the bottom right corner.
    {"a_cursor_that_cannot_hide_waits_in_the_corner",
     cursorAlwaysShown,
     {{kScreen, {}, {}, "", "{0}{F0}{B0}{clr}{F7}Score: 10 \033[2;1H..........\033[3;1H\u2588        \u2588\033[3;10H"},
      {{"Score: 10 ", "..x.......", "#        #"}, {}, {}, "", "\033[2;3Hx\n\033[6C"},
      {{"Score: 10 ", "..x.......", "#        #"}, {}, {}, "", ""}}},
    {"the_title_when_it_changes",
     fakeCaps,
     {{{"ab"}, {}, {}, "Gobbla", "{0}{F0}{B0}{clr}{F7}ab{hide}{TGobbla}"},
      {{"ab"}, {}, {}, "Gobbla", ""},
      {{"ab"}, {}, {}, "Gobbla by Quarzfeld", "{TGobbla by Quarzfeld}"},
      {{"ab"}, {}, {}, "", "{T}"}}},
    {"no_title_until_there_is_one",
     fakeCaps,
     {{{"ab"}, {}, {}, "", "{0}{F0}{B0}{clr}{F7}ab{hide}"}, {{"ab"}, {}, {}, "x", "{Tx}"}}},
    // A resize forgets the screen (cleared, every cell written, the cursor
    // state sent again) but not the title, which the terminal keeps.
    {"a_resize_forgets_what_the_terminal_shows",
     fakeCaps,
     {{{"ab", "cd"}, {}, {}, "Gobbla", "{0}{F0}{B0}{clr}{F7}ab\033[2;1Hcd{hide}{TGobbla}"},
      {{"abc", "def"}, {}, {}, "Gobbla", "{0}{F0}{B0}{clr}{F7}abc\033[2;1Hdef{hide}"},
      {{"ab", "cd"}, {}, {}, "Gobbla", "{0}{F0}{B0}{clr}{F7}ab\033[2;1Hcd{hide}"}}},
    // Given back and taken again, the terminal shows the user's title.
    {"forget_sends_everything_again",
     fakeCaps,
     {{{"ab"}, {}, std::pair(0, 1), "Gobbla", "{0}{F0}{B0}{clr}{F7}ab\033[1;2H{show}{TGobbla}"},
      {{"ab"}, {}, std::pair(0, 1), "Gobbla", "{0}{F0}{B0}{clr}{F7}ab\033[1;2H{show}{TGobbla}", true}}},
    {"bright_as_bold_on_eight_colours",
     eightColours,
     {{{"abcd"}, {"070f0e07"}, {}, "", "{0}{F0}{B0}{clr}{F7}a{!}b{F6}c{0}{F7}{B0}d{hide}"}}},
    // Bright and dark of one colour look alike but for bold.
    {"bright_and_dark_differ_only_in_bold",
     eightColours,
     {{{"ab"}, {"0908"}, {}, "", "{0}{F0}{B0}{clr}{!}{F1}a{F0}b{hide}"}}},
    // Without bold, no reset is spent on a bold that was never sent.
    {"eight_colours_without_bold",
     eightColoursNoBold,
     {{{"abcd"}, {"070f0e07"}, {}, "", "{0}{F0}{B0}{clr}{F7}ab{F6}c{F7}d{hide}"}}},
    // No colour code at all, backgrounds included: bold tells bright apart.
    {"no_colours_bright_as_bold",
     noColours,
     {{{"abcd"}, {"070f1e07"}, {}, "", "{0}{clr}a{!}bc{0}d{hide}"}}},
    {"monochrome_bright_as_bold",
     monochrome,
     {{{"abcd"}, {"070f1e07"}, {}, "", "{0}{clr}a{!}bc{0}d{hide}"}}},
    // The caller may promise which rows can have changed: the others are
    // not compared, until a frame without the promise. Flags for fewer rows
    // than the frame has promise nothing.
    {"only_the_promised_rows_are_compared",
     fakeCaps,
     {{kScreen, {}, {}, "", kScreenBytes},
      {{"Score: 20 ", "..........", "#x       #"}, {}, {}, "", "\033[3;2Hx", false, "001"},
      {{"Score: 20 ", "..........", "#x       #"}, {}, {}, "", "\033[1;8H2", false, "00"}}},
    // A bell rings after everything else, also in a frame that changes
    // nothing; a frame without it rings none.
    {"a_bell_comes_last",
     fakeCaps,
     {{{"ab"}, {}, {}, "Gobbla", "{0}{F0}{B0}{clr}{F7}ab{hide}{TGobbla}{bel}", false, "", true},
      {{"ab"}, {}, {}, "Gobbla", "{bel}", false, "", true},
      {{"ab"}, {}, {}, "Gobbla", ""}}},
    {"the_last_cell_is_never_written_where_it_scrolls",
     lastCellScrolls,
     {{{"ab", "cd"}, {}, {}, "", "{0}{F0}{B0}{clr}{F7}ab\033[2;1Hc{hide}"},
      {{"ab", "xy"}, {}, {}, "", "\bx"}}},
};

INSTANTIATE_TEST_SUITE_P(Frames, Writer, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The scheme by the terminal's count of colours (terminfo's: 0 or -1 when
// it has none) and the user's wish for none.
TEST(ColourSchemes, ByTheTerminalsColoursAndTheUsersWish) {
    const struct {
        int colours;
        bool monochrome;
        ColourScheme expected;
    } cases[] = {
        {256, false, ColourScheme::kSixteen}, {16, false, ColourScheme::kSixteen},
        {15, false, ColourScheme::kEight},    {8, false, ColourScheme::kEight},
        {7, false, ColourScheme::kNone},      {2, false, ColourScheme::kNone},
        {0, false, ColourScheme::kNone},      {-1, false, ColourScheme::kNone},
        {256, true, ColourScheme::kMonochrome}, {8, true, ColourScheme::kMonochrome},
        {-1, true, ColourScheme::kMonochrome},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colourScheme(c.colours, c.monochrome), c.expected) << c.colours << " " << c.monochrome;
    // The writer's own xterm shows the sixteen.
    EXPECT_EQ(xtermCapabilities().colours, ColourScheme::kSixteen);
}

}  // namespace
}  // namespace host::screen
