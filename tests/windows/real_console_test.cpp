// ic::Console on a real console (under Wine, in a terminal): each member's
// effect read back through the Windows functions themselves, not through
// the console object. The console object is made at static initialisation,
// as in the game; main() notes what construction left before any test runs.
//
// The console is this program's standard output, so GoogleTest prints
// nothing there: the results go to the file --gtest_output names, and the
// exit status tells pass or fail (tests/windows/wine_test.cpp reads both).
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "console/ic.h"
#include "console/platform.h"
#include "device/waits.h"
#include "windows/console_host.h"

// After the console layer's headers: <windows.h> defines as macros names
// that the boundary declares as constants.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

CONSOLE_SCREEN_BUFFER_INFO bufferInfo() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out(), &info);
    return info;
}

int bufferWidth() { return bufferInfo().dwSize.X; }
int bufferHeight() { return bufferInfo().dwSize.Y; }
int windowWidth() { return bufferInfo().srWindow.Right - bufferInfo().srWindow.Left + 1; }
int windowHeight() { return bufferInfo().srWindow.Bottom - bufferInfo().srWindow.Top + 1; }
COORD largest() { return GetLargestConsoleWindowSize(out()); }

std::wstring charsAt(int x, int y, int n) {
    std::wstring s(static_cast<std::size_t>(n), L'\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(out(), s.data(), static_cast<DWORD>(n),
                                COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}, &read);
    s.resize(read);
    return s;
}

std::vector<WORD> attrsAt(int x, int y, int n) {
    std::vector<WORD> a(static_cast<std::size_t>(n));
    DWORD read = 0;
    ReadConsoleOutputAttribute(out(), a.data(), static_cast<DWORD>(n),
                               COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}, &read);
    a.resize(read);
    return a;
}

CONSOLE_CURSOR_INFO cursorInfo() {
    CONSOLE_CURSOR_INFO info{};
    GetConsoleCursorInfo(out(), &info);
    return info;
}

// What construction left, noted in main() before the first test.
struct AfterConstruction {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    DWORD mode = 0;
    COORD largest{};
    std::wstring chars;
    std::vector<WORD> attrs;
    bool bufMode = true;
    RECT window{};  // the console window on the desktop
} afterConstruction;

// Each test starts from a console of a known size with buffer mode off.
class RealConsole : public ::testing::Test {
protected:
    void SetUp() override {
        if (ic::con->isWndBufMode()) ic::con->disableWndBufMode();
        ic::con->setWndSize(40, 20);
        ic::con->setColor(0x07);
        ic::con->clear(0x07, ' ');
        ic::con->setCurPos(0, 0);
    }
};

TEST(RealConsoleConstruction, WindowAt100By100ShowingAn80By25BufferWhiteOnBlackWithoutWrap) {
    const AfterConstruction& a = afterConstruction;
    const int w = std::min<int>(80, a.largest.X), h = std::min<int>(25, a.largest.Y);
    EXPECT_EQ(a.info.dwSize.X, w);
    EXPECT_EQ(a.info.dwSize.Y, h);
    EXPECT_EQ(a.info.srWindow.Left, 0);
    EXPECT_EQ(a.info.srWindow.Top, 0);
    EXPECT_EQ(a.info.srWindow.Right, w - 1);
    EXPECT_EQ(a.info.srWindow.Bottom, h - 1);
    EXPECT_EQ(a.mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT));
    EXPECT_FALSE(a.bufMode);
    ASSERT_EQ(a.chars.size(), static_cast<std::size_t>(w * h));
    EXPECT_EQ(a.chars, std::wstring(static_cast<std::size_t>(w * h), L' '));
    EXPECT_EQ(a.attrs, std::vector<WORD>(static_cast<std::size_t>(w * h), 0x0F));
    // Wine keeps a window of its own for a console in a terminal, never
    // shown, but placed where it is told.
    EXPECT_EQ(a.window.left, 100);
    EXPECT_EQ(a.window.top, 100);
    EXPECT_EQ(ic::con->getWndPosX(), 100);
    EXPECT_EQ(ic::con->getWndPosY(), 100);
}

TEST_F(RealConsole, TextColourChangesOnlyTheTextNibble) {
    ic::con->setColor(0x1E);
    ic::con->setTextColor(ic::TextColor::lightRed);
    EXPECT_EQ(bufferInfo().wAttributes, 0x1C);
    EXPECT_EQ(ic::con->getBgColor(), 0x10);
    EXPECT_EQ(ic::con->getTextColor(), 0x0C);
    ic::con->setBgColor(ic::BgColor::darkGreen);
    EXPECT_EQ(bufferInfo().wAttributes, 0x2C);
    EXPECT_EQ(ic::con->getColor(), 0x2C);
}

TEST_F(RealConsole, CursorSizeZeroOrLessHidesItAndReadsBackAsZero) {
    for (int size : {0, -5}) {
        ic::con->setCurSize(40);
        ic::con->setCurSize(size);
        const CONSOLE_CURSOR_INFO c = cursorInfo();
        EXPECT_FALSE(c.bVisible) << size;
        EXPECT_EQ(c.dwSize, 100u) << size;
        EXPECT_EQ(ic::con->getCurSize(), 0) << size;
    }
    ic::con->setCurSize(40);
    EXPECT_TRUE(cursorInfo().bVisible);
    EXPECT_EQ(cursorInfo().dwSize, 40u);
    EXPECT_EQ(ic::con->getCurSize(), 40);
    // Above 100 the console refuses, and the cursor stays as it was.
    ic::con->setCurSize(150);
    EXPECT_TRUE(cursorInfo().bVisible);
    EXPECT_EQ(cursorInfo().dwSize, 40u);
}

TEST_F(RealConsole, TitleIsSetAndReadBack) {
    ic::con->setTitle("Gobbla by Quarzfeld");
    char title[256] = {};
    GetConsoleTitleA(title, sizeof title);
    EXPECT_STREQ(title, "Gobbla by Quarzfeld");
    EXPECT_EQ(ic::con->getTitle(), "Gobbla by Quarzfeld");
}

TEST_F(RealConsole, WindowSizeIsClampedToTheLargestTheConsoleReports) {
    const COORD most = largest();
    ASSERT_GT(most.X, 0);
    ASSERT_GT(most.Y, 0);
    EXPECT_EQ(ic::con->getMaxWndSizeX(), most.X);
    EXPECT_EQ(ic::con->getMaxWndSizeY(), most.Y);

    ic::con->setWndSize(500, 500);
    EXPECT_EQ(bufferWidth(), most.X);
    EXPECT_EQ(bufferHeight(), most.Y);
    EXPECT_EQ(windowWidth(), most.X);
    EXPECT_EQ(windowHeight(), most.Y);
    EXPECT_EQ(bufferInfo().srWindow.Left, 0);
    EXPECT_EQ(bufferInfo().srWindow.Top, 0);

    // The largest size itself is taken as it is; a smaller one exactly.
    ic::con->setWndSize(most.X, most.Y);
    EXPECT_EQ(bufferWidth(), most.X);
    EXPECT_EQ(windowHeight(), most.Y);
    ic::con->setWndSize(30, 31);
    EXPECT_EQ(bufferWidth(), 30);
    EXPECT_EQ(bufferHeight(), 31);
    EXPECT_EQ(windowWidth(), 30);
    EXPECT_EQ(windowHeight(), 31);
}

TEST_F(RealConsole, BufferSizeFollowsTheBufferMode) {
    // Buffer mode off: the buffer follows the window, never set alone.
    ic::con->setWndBufSize(60, 30);
    EXPECT_EQ(bufferWidth(), 40);
    EXPECT_EQ(bufferHeight(), 20);

    // Switching it off from on gives the buffer one column and row more.
    ic::con->enableWndBufMode();
    DWORD mode = 0;
    GetConsoleMode(out(), &mode);
    EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
    ic::con->disableWndBufMode();
    GetConsoleMode(out(), &mode);
    EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT));
    EXPECT_EQ(bufferWidth(), 41);
    EXPECT_EQ(bufferHeight(), 21);
    EXPECT_EQ(windowWidth(), 40);
    EXPECT_EQ(windowHeight(), 20);

    // Buffer mode on: the buffer is sized on its own, beyond the window.
    ic::con->enableWndBufMode();
    ic::con->setWndBufSize(60, 30);
    EXPECT_EQ(bufferWidth(), 60);
    EXPECT_EQ(bufferHeight(), 30);
    EXPECT_EQ(windowWidth(), 40);
    EXPECT_EQ(windowHeight(), 20);
}

TEST_F(RealConsole, ClearFillsTheWholeBufferAndLeavesCursorAndAttribute) {
    ic::con->enableWndBufMode();
    ic::con->setWndBufSize(60, 30);
    ic::con->setCurPos(5, 7);
    ic::con->setColor(0x0A);
    ic::con->clear(0x1E, 'x');
    // The last cell lies outside the window.
    EXPECT_EQ(charsAt(59, 29, 1), L"x");
    EXPECT_EQ(attrsAt(59, 29, 1), std::vector<WORD>{0x1E});
    EXPECT_EQ(charsAt(0, 0, 60), std::wstring(60, L'x'));
    EXPECT_EQ(bufferInfo().dwCursorPosition.X, 5);
    EXPECT_EQ(bufferInfo().dwCursorPosition.Y, 7);
    EXPECT_EQ(bufferInfo().wAttributes, 0x0A);
}

TEST_F(RealConsole, CharactersShowTheirCodePage437GlyphsAtTheCursor) {
    ic::shorties::gotoxy(2, 3);
    ic::shorties::textcolor(ic::TextColor::yellow);
    // The player, a ghost, a wall block and the kill screen's shades.
    std::cout << "\x01\x02\xDB\xB0\xB1\xB2\xFA" << std::flush;
    EXPECT_EQ(charsAt(2, 3, 7), L"\u263A\u263B\u2588\u2591\u2592\u2593\u00B7");
    EXPECT_EQ(attrsAt(2, 3, 7), std::vector<WORD>(7, 0x0E));
    EXPECT_EQ(bufferInfo().dwCursorPosition.X, 9);
    EXPECT_EQ(bufferInfo().dwCursorPosition.Y, 3);
    // A fill shows the same glyphs.
    ic::con->clearText('\x02');
    EXPECT_EQ(charsAt(39, 19, 1), L"\u263B");
}

TEST_F(RealConsole, ProcessedOutputActsOnTheControlBytes) {
    ic::shorties::gotoxy(0, 5);
    std::cout << "ab\bc\tz\rY\nq" << std::flush;
    EXPECT_EQ(charsAt(0, 5, 10), L"Yc      z ");
    EXPECT_EQ(charsAt(0, 6, 2), L"q ");
    EXPECT_EQ(bufferInfo().dwCursorPosition.X, 1);
    EXPECT_EQ(bufferInfo().dwCursorPosition.Y, 6);
}

TEST_F(RealConsole, WithoutWrapFurtherCharactersOverwriteTheLastColumn) {
    // A row of the window's full width, then a new line: the next text
    // starts the next row (the maze and title pictures rely on it).
    ic::shorties::gotoxy(0, 2);
    std::cout << std::string(40, '#') << "\n" << "next" << std::flush;
    EXPECT_EQ(charsAt(0, 2, 40), std::wstring(40, L'#'));
    EXPECT_EQ(charsAt(0, 3, 5), L"next ");
    // One character at a time past the end: each lands in the last column.
    ic::shorties::gotoxy(37, 8);
    for (char c : std::string("abcdef")) std::cout << c << std::flush;
    EXPECT_EQ(charsAt(37, 8, 3), L"abf");
    EXPECT_EQ(charsAt(0, 9, 3), L"   ");
}

TEST_F(RealConsole, TheConsoleCommandsActOnTheRealConsole) {
    ASSERT_EQ(ic::platform::system("@mode con cols=30 lines=31"), 0);
    EXPECT_EQ(bufferWidth(), 30);
    EXPECT_EQ(bufferHeight(), 31);
    EXPECT_EQ(windowWidth(), 30);
    EXPECT_EQ(windowHeight(), 31);

    ic::shorties::gotoxy(4, 4);
    std::cout << "dots" << std::flush;
    ASSERT_EQ(ic::platform::system("CLS"), 0);
    EXPECT_EQ(charsAt(0, 4, 30), std::wstring(30, L' '));
    EXPECT_EQ(bufferInfo().dwCursorPosition.X, 0);
    EXPECT_EQ(bufferInfo().dwCursorPosition.Y, 0);

    ASSERT_EQ(ic::platform::system("Color 0E"), 0);
    EXPECT_EQ(bufferInfo().wAttributes, 0x0E);
    EXPECT_EQ(attrsAt(0, 0, 30 * 31), std::vector<WORD>(30 * 31, 0x0E));
    ASSERT_EQ(ic::platform::system("Color 08"), 0);
    EXPECT_EQ(attrsAt(29, 30, 1), std::vector<WORD>{0x08});

    ASSERT_EQ(ic::platform::system("@mode con cols=50 lines=25"), 0);
    EXPECT_EQ(bufferWidth(), 50);
    EXPECT_EQ(windowHeight(), 25);
}

// However many other records come first (mouse moves over the window,
// focus, size), an arrow key waiting in the input is seen.
TEST(RealConsoleKeyboard, AnArrowKeyIsSeenBehindAFloodOfOtherRecords) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(in);
    std::vector<INPUT_RECORD> records(1000);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].EventType = i % 10 == 9 ? FOCUS_EVENT : MOUSE_EVENT;
        if (records[i].EventType == MOUSE_EVENT) {
            records[i].Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(i % 30), 5};
            records[i].Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
        } else {
            records[i].Event.FocusEvent.bSetFocus = TRUE;
        }
    }
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = VK_RIGHT;
    key.Event.KeyEvent.wVirtualScanCode = 77;
    key.Event.KeyEvent.dwControlKeyState = ENHANCED_KEY;
    records.push_back(key);
    key.Event.KeyEvent.bKeyDown = FALSE;
    records.push_back(key);
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());

    EXPECT_NE(ic::platform::_kbhit(), 0);
    EXPECT_EQ(ic::platform::_getch(), 224);
    EXPECT_EQ(ic::platform::_getch(), 77);
    EXPECT_EQ(ic::platform::_kbhit(), 0);
    FlushConsoleInputBuffer(in);
}

}  // namespace

int main(int argc, char** argv) {
    AfterConstruction& a = afterConstruction;
    a.info = bufferInfo();
    GetConsoleMode(out(), &a.mode);
    a.largest = largest();
    a.chars = charsAt(0, 0, a.info.dwSize.X * a.info.dwSize.Y);
    a.attrs = attrsAt(0, 0, a.info.dwSize.X * a.info.dwSize.Y);
    a.bufMode = ic::con->isWndBufMode();
    GetWindowRect(GetConsoleWindow(), &a.window);
    // The keyboard's tests read keys as the game does, through its host.
    static windows::ConsoleHost host;
    device::attach(&host);

    ::testing::InitGoogleTest(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    return RUN_ALL_TESTS();
}
