// Characters through std::cout, and the console's own commands.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "tests/console/console_fixture.h"
#include "tests/support/process.h"

namespace {

using device::Rect;

// Gives the tests a grid so small that a few characters reach the last column or the last row,
// which is where the rules for wrapping and scrolling apply.
class Output : public ic::ConsoleTest {
protected:
    void SetUp() override {
        ic::ConsoleTest::SetUp();
        ic::con->setWndSize(10, 4);  // buffer mode off: a 10 by 4 buffer, no wrap
        ic::con->setColor(0x07);
    }
};

TEST_F(Output, ProcessedControlCharactersAct) {
    ic::shorties::gotoxy(0, 1);
    // A carriage return moves to column 0 and erases nothing, so X replaces the a and bcd stays.
    std::cout << "abcd\rX";
    EXPECT_EQ(rowText(0, 1, 4), "Xbcd");
    std::cout << "\b\bY";  // BS at column 1 and then at 0 stays at 0
    EXPECT_EQ(rowText(0, 1, 4), "Ybcd");
    std::cout << "\n";
    // The line feed was sent from column 1, so it returns to the first column as well as going
    // down a row.
    EXPECT_EQ(ic::con->getCurPosX(), 0);
    EXPECT_EQ(ic::con->getCurPosY(), 2);
    // Tab stops are eight columns apart: from column 2 the cursor goes to 8, the c lands there,
    // and the cursor ends at 9.
    std::cout << "ab\tc";
    EXPECT_EQ(rowText(0, 2, 10), "ab      c ");
    EXPECT_EQ(ic::con->getCurPosX(), 9);
}

TEST_F(Output, BellRingsAndPrintsNothing) {
    ic::shorties::gotoxy(2, 0);
    // The count is compared with its earlier value, so the test doesn't depend on bells rung
    // before it.
    const unsigned long before = model().bells();
    std::cout << '\a';
    EXPECT_EQ(model().cell(2, 0).ch, ' ');
    EXPECT_EQ(ic::con->getCurPosX(), 2);
    EXPECT_EQ(model().bells(), before + 1);  // the host sounds it when shown
}

TEST_F(Output, WithoutWrapTheLastColumnIsOverwritten) {
    ic::shorties::gotoxy(7, 0);
    // 1, 2 and 3 fill columns 7 to 9; 4 and then 5 replace the character in column 9, where the
    // cursor stays.
    std::cout << "12345";
    EXPECT_EQ(rowText(0, 0, 10), "       125");
    EXPECT_EQ(rowText(0, 1, 10), "          ");
    EXPECT_EQ(ic::con->getCurPosX(), 9);
    EXPECT_EQ(ic::con->getCurPosY(), 0);
}

TEST_F(Output, WithWrapOutputGoesOnInTheNextRowAndScrollsAtTheBottom) {
    ic::con->enableWndBufMode();
    ic::shorties::gotoxy(8, 2);
    std::cout << "abcd";
    EXPECT_EQ(rowText(8, 2, 2), "ab");
    EXPECT_EQ(rowText(0, 3, 3), "cd ");
    ic::shorties::gotoxy(9, 3);
    std::cout << "Z";  // last cell of the buffer: the buffer scrolls
    // Everything has moved up by one: ab from row 2 to 1, cd and Z from row 3 to 2, leaving a
    // blank last row.
    EXPECT_EQ(rowText(8, 1, 2), "ab");
    EXPECT_EQ(rowText(0, 2, 2), "cd");
    EXPECT_EQ(model().cell(9, 2).ch, 'Z');
    EXPECT_EQ(rowText(0, 3, 10), "          ");
}

TEST_F(Output, LineFeedOnTheLastRowScrolls) {
    ic::shorties::gotoxy(0, 0);
    // Three line feeds bring the cursor to row 3, the last one. The fourth has no row to go to, so
    // the text moves up and top is lost.
    std::cout << "top\n1\n2\nlast\n";
    EXPECT_EQ(rowText(0, 0, 3), "1  ");
    EXPECT_EQ(rowText(0, 2, 4), "last");
    EXPECT_EQ(rowText(0, 3, 4), "    ");
    EXPECT_EQ(ic::con->getCurPosY(), 3);
}

TEST_F(Output, UnprocessedControlBytesArePrintedAsGlyphs) {
    ic::shorties::gotoxy(0, 0);
    std::cout << '\x01' << '\x02' << '\xDB';
    EXPECT_EQ(model().cell(0, 0).ch, 0x01);
    EXPECT_EQ(model().cell(1, 0).ch, 0x02);
    // A plain char may be signed, which would make this byte negative; the cell must hold it as
    // 0xDB.
    EXPECT_EQ(model().cell(2, 0).ch, 0xDB);
    EXPECT_EQ(model().cell(2, 0).attr, 0x07);
}

using Commands = ic::ConsoleTest;

TEST_F(Commands, ModeSizesBufferAndWindowBlankWithCursorHome) {
    struct Case {
        const char* command;
        int w, h;
    };
    // The second size is narrower but taller than the first, and the third reverses that, so each
    // of these changes shrinks one dimension while growing the other.
    for (const Case c : {Case{"@mode con cols=50 lines=25", 50, 25},
                         Case{"@mode con cols=30 lines=31", 30, 31},
                         Case{"@mode con cols=50 lines=25", 50, 25}}) {
        SCOPED_TRACE(c.command);
        ic::con->setCurPos(3, 3);
        std::cout << "junk";
        EXPECT_EQ(ic::platform::system(c.command), 0);
        EXPECT_EQ(model().bufferWidth(), c.w);
        EXPECT_EQ(model().bufferHeight(), c.h);
        // The window's edges are inclusive, so 50 columns end at column 49.
        EXPECT_EQ(model().window(), (Rect{0, 0, c.w - 1, c.h - 1}));
        EXPECT_EQ(rowText(3, 3, 4), "    ");
        EXPECT_EQ(ic::con->getCurPosX(), 0);
        EXPECT_EQ(ic::con->getCurPosY(), 0);
    }
}

TEST_F(Commands, ClsBlanksEveryCellInTheCurrentAttribute) {
    ic::platform::system("@mode con cols=30 lines=31");
    // This is the bottom right cell of a 30 by 31 buffer, the one a clear that stops early would
    // miss.
    ic::shorties::gotoxy(29, 30);
    std::cout << 'x';
    // The colour changes after the x is written, so clearing has to replace the old attributes as
    // well as the characters.
    ic::con->setColor(0x0F);
    EXPECT_EQ(ic::platform::system("CLS"), 0);
    for (const device::Cell& c : model().cells()) {
        ASSERT_EQ(c.ch, ' ');
        ASSERT_EQ(c.attr, 0x0F);
    }
    EXPECT_EQ(ic::con->getCurPosX(), 0);
    EXPECT_EQ(ic::con->getCurPosY(), 0);
}

TEST_F(Commands, ColorRecoloursTheScreenAndLaterOutput) {
    ic::platform::system("@mode con cols=30 lines=31");
    ic::shorties::gotoxy(5, 5);
    ic::shorties::textcolor(ic::TextColor::white);
    std::cout << "W";
    EXPECT_EQ(ic::platform::system("Color 08"), 0);
    EXPECT_EQ(model().cell(5, 5).ch, 'W');  // characters stay
    EXPECT_EQ(model().cell(5, 5).attr, 0x08);
    EXPECT_EQ(model().cell(29, 30).attr, 0x08);
    std::cout << "x";
    // Recolouring existing cells is not enough: the current attribute must change too, or this x
    // would still be written in white.
    EXPECT_EQ(model().cell(6, 5).attr, 0x08);
    EXPECT_EQ(ic::platform::system("Color 0E"), 0);
    EXPECT_EQ(model().cell(0, 0).attr, 0x0E);
    EXPECT_EQ(ic::con->getColor(), 0x0E);
    // W and x moved the cursor from column 5 to 7. Unlike CLS and the mode commands, Color leaves
    // it there.
    EXPECT_EQ(ic::con->getCurPosX(), 7);
}

TEST_F(Commands, AnythingElseDoesNothingAndStartsNoShell) {
    const support::ScratchDir dir("no-shell");
    const std::string marker = dir.file("ran");
    // Names must match exactly: lower case, a trailing space, another colour, another size or a
    // second command after a known one all lead to refusal.
    const std::string commands[] = {
        "echo hi > " + marker,
        "touch " + marker,
        "cls",
        "CLS ",
        "Color 1F",
        "@mode con cols=40 lines=20",
        "CLS & touch " + marker,
        "",
    };
    ic::shorties::gotoxy(1, 1);
    // Text on the screen and a cursor away from home make an unwanted clear visible.
    std::cout << "keep";
    // This is a copy taken once, before the loop, so a change made by one command also fails the
    // checks for those after it.
    const device::ConsoleModel before = model();
    for (const std::string& c : commands) {
        SCOPED_TRACE(c);
        EXPECT_NE(ic::platform::system(c.c_str()), 0);
        EXPECT_EQ(model().cells(), before.cells());
        EXPECT_EQ(model().bufferWidth(), before.bufferWidth());
        EXPECT_EQ(model().attribute(), before.attribute());
        EXPECT_EQ(model().cursorX(), before.cursorX());
    }
    struct stat st;
    // A failing stat means the marker file was not created, so neither the redirection nor touch
    // was carried out.
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "a shell ran";
    // In standard C a null command asks whether a command processor is available, and nonzero
    // means yes.
    EXPECT_NE(ic::platform::system(nullptr), 0);  // commands can run
}

}  // namespace
