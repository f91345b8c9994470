// The console object's members, checked against what a console does.
#include <iostream>

#include "tests/console/console_fixture.h"

namespace {

using device::ConsoleModel;
using device::Rect;

// What static initialisation left, captured before any test changes it.
struct AfterConstruction {
    // Set last in CaptureConstruction::SetUp; the test asserts it first, so the defaults here are
    // not mistaken for a capture.
    bool captured = false;
    ConsoleModel model;
    // Starts as the opposite of what the test expects, so a missing capture cannot look like
    // buffer mode off.
    bool bufMode = true;
};
// Built on first use, so it does not depend on the order in which files' static objects are
// initialised.
AfterConstruction& afterConstruction() {
    static AfterConstruction a;
    return a;
}

// googletest sets environments up before the first test. The model is copied by value, so what
// tests do to the device later does not reach the copy.
class CaptureConstruction : public ::testing::Environment {
public:
    void SetUp() override {
        afterConstruction().model = device::consoleDevice();
        afterConstruction().bufMode = ic::con->isWndBufMode();
        afterConstruction().captured = true;
    }
};
// Registered during static initialisation, ahead of the test run; googletest takes ownership of
// the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kCapture =
    ::testing::AddGlobalTestEnvironment(new CaptureConstruction);

// Checks the saved copy, not the live device, because the fixture's fresh replaces the device's
// model for other tests.
TEST(Construction, LeavesA80By25WindowWithoutScrollBackBlankWhiteOnBlack) {
    ASSERT_TRUE(afterConstruction().captured);
    const ConsoleModel& m = afterConstruction().model;
    EXPECT_EQ(ic::con, ic::Console::getInstance());
    EXPECT_FALSE(afterConstruction().bufMode);
    EXPECT_EQ(m.windowPixelX(), 100);
    EXPECT_EQ(m.windowPixelY(), 100);
    EXPECT_EQ(m.bufferWidth(), 80);
    EXPECT_EQ(m.bufferHeight(), 25);
    // Rect's right and bottom are inclusive: columns 0 to 79 are 80, rows 0 to 24 are 25.
    EXPECT_EQ(m.window(), (Rect{0, 0, 79, 24}));
    EXPECT_EQ(m.outputMode(), device::kProcessedOutput);  // no wrap
    // ASSERT inside the loop stops at the first wrong cell instead of reporting up to 80 * 25 =
    // 2000 of them.
    for (const device::Cell& c : m.cells()) {
        ASSERT_EQ(c.ch, ' ');
        ASSERT_EQ(c.attr, 0x0F);
    }
    // The current attribute and the cursor are not construction's business.
    EXPECT_EQ(m.attribute(), ConsoleModel().attribute());
    EXPECT_EQ(m.cursorX(), 0);
    EXPECT_EQ(m.cursorY(), 0);
}

using ConsoleObject = ic::ConsoleTest;

// The low nibble is the text colour, the high one the background: 0x1E keeps its 1 and takes
// lightRed's C, giving 0x1C.
TEST_F(ConsoleObject, ColoursCombineByNibbles) {
    ic::con->setColor(0x1E);
    ic::con->setTextColor(ic::TextColor::lightRed);
    EXPECT_EQ(ic::con->getColor(), 0x1C);

    // With an argument the getters split that value, not the current colour: the text part is 0x0E
    // although the console now holds 0x1C. The background stays in its high nibble, 0x10 rather
    // than 1.
    EXPECT_EQ(ic::con->getBgColor(0x1E), 0x10);
    EXPECT_EQ(ic::con->getTextColor(0x1E), 0x0E);

    ic::con->setColor(0x0E);
    ic::con->setTextColor(ic::TextColor::lightBlue);
    EXPECT_EQ(ic::con->getColor(), 0x09);
    ic::con->setBgColor(ic::BgColor::darkBlue);
    EXPECT_EQ(ic::con->getColor(), 0x19);
    EXPECT_EQ(ic::con->getBgColor(), 0x10);
    EXPECT_EQ(ic::con->getTextColor(), 0x09);
}

TEST_F(ConsoleObject, ColourGettersSeeChangesMadeByCommands) {
    ic::con->setColor(0x4F);
    // The command changes the attribute without going through ic::con's setters, so a colour
    // remembered by the console object would still read 0x4F.
    ic::platform::system("Color 0E");
    EXPECT_EQ(ic::con->getColor(), 0x0E);
    ic::con->setTextColor(ic::TextColor::white);
    EXPECT_EQ(ic::con->getColor(), 0x0F);
}

TEST_F(ConsoleObject, SetColorKeepsTheLow16Bits) {
    ic::con->setColor(0x12345);
    EXPECT_EQ(ic::con->getColor(), 0x2345);
}

TEST_F(ConsoleObject, CursorSize) {
    struct Case {
        int set;
        int get;
        bool visible;
    };
    // Zero and negative sizes both hide the cursor and read back as 0.
    for (const Case c : {Case{25, 25, true}, Case{1, 1, true}, Case{100, 100, true},
                         Case{0, 0, false}, Case{-7, 0, false}}) {
        SCOPED_TRACE(c.set);
        ic::con->setCurSize(c.set);
        EXPECT_EQ(ic::con->getCurSize(), c.get);
        EXPECT_EQ(model().cursorVisible(), c.visible);
    }
    ic::con->setCurSize(0);
    EXPECT_EQ(model().cursorSize(), 100);  // hidden at full size

    // Above 100 the console refuses, and the cursor stays as it was.
    ic::con->setCurSize(30);
    // Starting from 30 tells a refusal from a clamp, which would read back as 100.
    ic::con->setCurSize(101);
    EXPECT_EQ(ic::con->getCurSize(), 30);
}

TEST_F(ConsoleObject, CursorPositionCutTo16BitsAndKeptInsideTheBuffer) {
    ic::con->setCurPos(5, 7);
    EXPECT_EQ(ic::con->getCurPosX(), 5);
    EXPECT_EQ(ic::con->getCurPosY(), 7);
    ic::con->setCurPos(80, 3);  // past the last column: refused
    EXPECT_EQ(ic::con->getCurPosX(), 5);
    // The cut comes before the range check: 65536 + 9 = 65545 lies far outside the buffer, but its
    // low 16 bits, 9, lie inside.
    ic::con->setCurPos(65536 + 9, 65536 + 2);  // cut to (9, 2)
    EXPECT_EQ(ic::con->getCurPosX(), 9);
    EXPECT_EQ(ic::con->getCurPosY(), 2);
}

// The model is given a largest window of 170 by 60, so 500 is too much both ways. Buffer mode is
// off, so the buffer ends up at the clamped size too.
TEST_F(ConsoleObject, SetWndSizeClampsToTheLargestWindow) {
    fresh(ConsoleModel(170, 60));
    ic::con->setWndSize(500, 500);
    EXPECT_EQ(ic::con->getWndBufSizeX(), 170);
    EXPECT_EQ(ic::con->getWndBufSizeY(), 60);
    EXPECT_EQ(ic::con->getWndSizeX(), 170);
    EXPECT_EQ(ic::con->getWndSizeY(), 60);
    EXPECT_EQ(ic::con->getMaxWndSizeX(), 170);
    EXPECT_EQ(ic::con->getMaxWndSizeY(), 60);
}

TEST_F(ConsoleObject, SetWndSizeShrinksBufferAndWindowTogetherWithBufferModeOff) {
    // From the fresh console's 80 by 300 buffer: the window must shrink first,
    // or the console would refuse the smaller buffer.
    ic::con->setWndSize(30, 31);
    EXPECT_EQ(ic::con->getWndBufSizeX(), 30);
    EXPECT_EQ(ic::con->getWndBufSizeY(), 31);
    EXPECT_EQ(model().window(), (Rect{0, 0, 29, 30}));
    // Growing needs the opposite order: a window cannot be larger than its buffer, so the buffer
    // has to grow first.
    ic::con->setWndSize(60, 40);
    EXPECT_EQ(ic::con->getWndBufSizeX(), 60);
    EXPECT_EQ(ic::con->getWndSizeY(), 40);
}

// The fresh 80 by 300 buffer stays although the window shrinks to 40 by 20.
TEST_F(ConsoleObject, SetWndSizeInBufferModeMovesOnlyTheWindow) {
    ic::con->enableWndBufMode();
    ic::con->setWndSize(40, 20);
    EXPECT_EQ(ic::con->getWndBufSizeX(), 80);
    EXPECT_EQ(ic::con->getWndBufSizeY(), 300);
    EXPECT_EQ(model().window(), (Rect{0, 0, 39, 19}));
}

// The first call comes with buffer mode off and changes nothing; the same call takes effect once
// the mode is on.
TEST_F(ConsoleObject, SetWndBufSizeOnlyInBufferMode) {
    ic::con->setWndBufSize(120, 100);
    EXPECT_EQ(ic::con->getWndBufSizeX(), 80);
    EXPECT_EQ(ic::con->getWndBufSizeY(), 300);

    ic::con->enableWndBufMode();
    ic::con->setWndBufSize(120, 100);
    EXPECT_EQ(ic::con->getWndBufSizeX(), 120);
    EXPECT_EQ(ic::con->getWndBufSizeY(), 100);
    // Smaller than the 80 by 25 window: the console refuses.
    ic::con->setWndBufSize(40, 10);
    EXPECT_EQ(ic::con->getWndBufSizeX(), 120);
}

TEST_F(ConsoleObject, BufferModeSwitchesOutputModeAndSizesTheBuffer) {
    ic::con->enableWndBufMode();
    EXPECT_TRUE(ic::con->isWndBufMode());
    EXPECT_EQ(model().outputMode(), device::kProcessedOutput | device::kWrapAtEol);

    ic::con->disableWndBufMode();  // from buffer mode, with an 80 by 25 window
    EXPECT_FALSE(ic::con->isWndBufMode());
    EXPECT_EQ(model().outputMode(), device::kProcessedOutput);
    // One more than the window each way: 80 + 1 = 81 and 25 + 1 = 26.
    EXPECT_EQ(ic::con->getWndBufSizeX(), 81);
    EXPECT_EQ(ic::con->getWndBufSizeY(), 26);

    ic::con->disableWndBufMode();  // already off: the buffer stays
    EXPECT_EQ(ic::con->getWndBufSizeX(), 81);
    EXPECT_EQ(ic::con->getWndBufSizeY(), 26);
}

TEST_F(ConsoleObject, ClearFillsTheWholeBufferAndLeavesCursorAndAttribute) {
    ic::con->setCurPos(3, 4);
    ic::con->setColor(0x0C);
    ic::con->clear(0x1A, '#');
    // Rows below the 25-row window are filled too.
    EXPECT_EQ(model().cell(0, 0).ch, '#');
    // The last cell of the 80 by 300 buffer, so a fill that stopped at the window or one cell
    // short would show.
    EXPECT_EQ(model().cell(79, 299).ch, '#');
    EXPECT_EQ(model().cell(79, 299).attr, 0x1A);
    EXPECT_EQ(model().cell(40, 150).attr, 0x1A);
    EXPECT_EQ(ic::con->getCurPosX(), 3);
    EXPECT_EQ(ic::con->getCurPosY(), 4);
    EXPECT_EQ(ic::con->getColor(), 0x0C);

    // clearText replaces characters only, so the 0x1A from the clear above must survive;
    // clearColor below does the reverse and keeps the z.
    ic::con->clearText('z');
    EXPECT_EQ(model().cell(10, 10).ch, 'z');
    EXPECT_EQ(model().cell(10, 10).attr, 0x1A);
    ic::con->clearColor(0x70);
    EXPECT_EQ(model().cell(10, 10).ch, 'z');
    EXPECT_EQ(model().cell(10, 10).attr, 0x70);
}

TEST_F(ConsoleObject, TitleReadsBackUpToTheFirstNul) {
    ic::con->setTitle("Gobbla by Quarzfeld");
    EXPECT_EQ(ic::con->getTitle(), "Gobbla by Quarzfeld");
    EXPECT_EQ(records, "");  // the host sees the title when the device is next shown
    device::present();
    EXPECT_EQ(records, "title Gobbla by Quarzfeld\n");
    // The explicit length 5 carries the NUL and what follows it into the string; a bare literal
    // would already end at b.
    ic::con->setTitle(std::string("ab\0cd", 5));
    EXPECT_EQ(ic::con->getTitle(), "ab");
    // A longer title is cut: of 70000 characters, 65535 (2^16 - 1) read back.
    ic::con->setTitle(std::string(70000, 'x'));
    EXPECT_EQ(ic::con->getTitle().size(), 65535u);
}

TEST_F(ConsoleObject, WindowStateReadsBack) {
    ic::con->setWndPos(12, 34);
    EXPECT_EQ(ic::con->getWndPosX(), 12);
    EXPECT_EQ(ic::con->getWndPosY(), 34);
    EXPECT_FALSE(ic::con->isWndFSMode());
    ic::con->enableWndFSMode();
    EXPECT_TRUE(ic::con->isWndFSMode());
    ic::con->disableWndFSMode();
    EXPECT_FALSE(ic::con->isWndFSMode());
    struct Case {
        void (ic::Console::*member)();
        int state;
    };
    // The five states all differ, so from the second case on a member that did nothing would leave
    // the previous state and fail.
    for (const Case c : {Case{&ic::Console::hide, 0}, Case{&ic::Console::show, 5},
                         Case{&ic::Console::minimize, 6}, Case{&ic::Console::maximize, 3},
                         Case{&ic::Console::restore, 1}}) {
        (ic::con->*c.member)();
        EXPECT_EQ(model().showState(), c.state);
    }
}

// Values are set through the single setters and read back through the gathered records, so the two
// views must agree.
TEST_F(ConsoleObject, RecordsGatherBufferCursorAttributeAndWindow) {
    ic::con->setCurPos(7, 9);
    ic::con->setColor(0x2B);
    ic::con->setCurSize(40);
    const ic::CONSOLE_SCREEN_BUFFER_INFO i = ic::con->getCSBI();
    EXPECT_EQ(i.dwSize.X, 80);
    EXPECT_EQ(i.dwSize.Y, 300);
    EXPECT_EQ(i.dwCursorPosition.X, 7);
    EXPECT_EQ(i.dwCursorPosition.Y, 9);
    EXPECT_EQ(i.wAttributes, 0x2B);
    EXPECT_EQ(i.srWindow.Right, 79);
    EXPECT_EQ(i.srWindow.Bottom, 24);
    // The largest window this buffer allows: no wider than the buffer.
    EXPECT_EQ(i.dwMaximumWindowSize.X, 80);
    EXPECT_EQ(i.dwMaximumWindowSize.Y, 63);
    // Not limited by the buffer: 240 here, while the record above gives 80 for the same console.
    EXPECT_EQ(ic::con->getMaxWndSizeX(), 240);
    const ic::CONSOLE_CURSOR_INFO c = ic::con->getCCI();
    EXPECT_EQ(c.dwSize, 40u);
    EXPECT_TRUE(c.bVisible);
}

// Output through std::cout must land in the device's cells at the position and colour set just
// before. Yellow's E joins the background of 0x10 to make 0x1E.
TEST_F(ConsoleObject, ShortiesPlaceAndColourTheNextCharacter) {
    ic::con->setColor(0x10);
    ic::shorties::gotoxy(4, 2);
    ic::shorties::textcolor(ic::TextColor::yellow);
    std::cout << "ab";
    EXPECT_EQ(model().cell(4, 2).ch, 'a');
    EXPECT_EQ(model().cell(5, 2).ch, 'b');
    EXPECT_EQ(model().cell(5, 2).attr, 0x1E);  // text colour set, background kept
    std::cout << 'c';
    // Nothing flushes the c explicitly, so were it still pending when the cursor moves, it would
    // land at (0, 0) instead of (6, 2).
    ic::shorties::gotoxy(0, 0);
    std::cout << 'd';
    EXPECT_EQ(model().cell(6, 2).ch, 'c');  // written before the move
    EXPECT_EQ(model().cell(0, 0).ch, 'd');
}

}  // namespace
