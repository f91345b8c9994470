// The Windows console functions on the console device: what a console
// refuses, and the records they fill, as a program that calls them sees it.
#include "tests/console/console_fixture.h"

#include "console/win32.h"

namespace {

using namespace ic::win32;

class Device : public ic::ConsoleTest {
protected:
    // The handle is fetched while the fixture is being constructed, which is before SetUp runs, so
    // it must stay valid through whatever SetUp does to the console.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
};

TEST_F(Device, OnlyTheStandardOutputIsAConsoleScreenBuffer) {
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetStdHandle(static_cast<DWORD>(-10)), INVALID_HANDLE_VALUE);  // input
    EXPECT_EQ(GetStdHandle(static_cast<DWORD>(-12)), INVALID_HANDLE_VALUE);  // error

    // Every call on a handle that is no screen buffer fails and changes nothing.
    const device::ConsoleModel before = model();
    // The window's handle is a real one of the wrong kind, so the calls have to recognise the
    // screen buffer itself and can't get by with a test for null.
    HANDLE bad = reinterpret_cast<HANDLE>(GetConsoleWindow());
    CONSOLE_SCREEN_BUFFER_INFO info;
    // The arguments passed below are ordinary ones for an 80 by 300 buffer, which leaves the
    // handle as the reason for each failure.
    CONSOLE_CURSOR_INFO cursor{50, TRUE};
    const SMALL_RECT window{0, 0, 9, 9};
    DWORD n = 0;
    EXPECT_FALSE(GetConsoleScreenBufferInfo(bad, &info));
    EXPECT_FALSE(SetConsoleScreenBufferSize(bad, COORD{90, 90}));
    EXPECT_FALSE(SetConsoleWindowInfo(bad, TRUE, &window));
    EXPECT_FALSE(SetConsoleTextAttribute(bad, 0x1E));
    EXPECT_FALSE(SetConsoleCursorPosition(bad, COORD{3, 3}));
    EXPECT_FALSE(SetConsoleCursorInfo(bad, &cursor));
    EXPECT_FALSE(GetConsoleCursorInfo(bad, &cursor));
    EXPECT_FALSE(SetConsoleMode(bad, ENABLE_WRAP_AT_EOL_OUTPUT));
    EXPECT_FALSE(FillConsoleOutputAttribute(bad, 0x1E, 100, COORD{0, 0}, &n));
    EXPECT_FALSE(FillConsoleOutputCharacterA(bad, 'x', 100, COORD{0, 0}, &n));
    EXPECT_FALSE(WriteConsoleA(bad, "x", 1, &n, nullptr));
    // This function returns a size and has no success flag, so failure shows as 0 by 0.
    const COORD none = GetLargestConsoleWindowSize(bad);
    EXPECT_EQ(none.X, 0);
    EXPECT_EQ(none.Y, 0);
    EXPECT_EQ(model().cells(), before.cells());
    EXPECT_EQ(model().window(), before.window());
    EXPECT_EQ(model().attribute(), before.attribute());
    EXPECT_EQ(model().outputMode(), before.outputMode());
}

TEST_F(Device, AWindowGivenRelativelyMovesEachEdgeByItsValue) {
    // 80 by 300 buffer, 80 by 25 window at the top.
    const SMALL_RECT down{0, 10, 0, 10};
    // FALSE makes the values offsets: edges 0, 0, 79, 24 plus 0, 10, 0, 10 give 0, 10, 79, 34.
    // Moving top and bottom equally keeps the height at 25.
    ASSERT_TRUE(SetConsoleWindowInfo(out, FALSE, &down));
    EXPECT_EQ(model().window(), (device::Rect{0, 10, 79, 34}));
    const SMALL_RECT beyond{0, 0, 1, 0};  // wider than the buffer
    EXPECT_FALSE(SetConsoleWindowInfo(out, FALSE, &beyond));
    // A refused move must leave the earlier window whole, with no edge already shifted.
    EXPECT_EQ(model().window(), (device::Rect{0, 10, 79, 34}));
}

TEST_F(Device, FillsStopAtTheEndOfTheBufferAndSayHowManyCells) {
    ic::con->setWndSize(10, 4);
    DWORD n = 0;
    // Column 5 of row 3 is cell 35 of 40 counting from 0, so five cells are left. Asking for 1000
    // still succeeds, and the count tells the caller how many were written.
    ASSERT_TRUE(FillConsoleOutputCharacterA(out, 'z', 1000, COORD{5, 3}, &n));
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(rowText(0, 3, 10), "     zzzzz");
    // The fill covers cells 8 to 19 and runs on across the row end; cell 20, the start of row 2,
    // must keep its attribute.
    ASSERT_TRUE(FillConsoleOutputAttribute(out, 0x2A, 12, COORD{8, 0}, &n));
    EXPECT_EQ(n, 12u);  // two cells of row 0, all of row 1
    EXPECT_EQ(model().cell(8, 0).attr, 0x2A);
    EXPECT_EQ(model().cell(9, 1).attr, 0x2A);
    EXPECT_NE(model().cell(0, 2).attr, 0x2A);
}

TEST_F(Device, TheTitleIsReadIntoTheCallersBufferAndCutToFit) {
    ASSERT_TRUE(SetConsoleTitleA("Gobbla by Quarzfeld"));
    char small[7];
    // Seven bytes hold six characters and the terminating zero. The return value counts the
    // characters copied, not the length of the full title.
    EXPECT_EQ(GetConsoleTitleA(small, sizeof small), 6u);
    EXPECT_STREQ(small, "Gobbla");
    char none[1] = {'x'};
    // With a size of 0 there is no room even for the terminating zero, so the buffer must stay
    // untouched.
    EXPECT_EQ(GetConsoleTitleA(none, 0), 0u);
    EXPECT_EQ(none[0], 'x');
}

TEST_F(Device, SetConsoleDisplayModeIsFoundByNameInKernel32Only) {
    EXPECT_NE(GetModuleHandleA("kernel32.dll"), nullptr);
    // Module names are matched without regard to case, and both spellings must give the same
    // handle.
    EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
    const HMODULE k = GetModuleHandleA("kernel32.dll");
    EXPECT_EQ(GetProcAddress(k, "NoSuchEntry"), nullptr);
    // GetProcAddress returns a generic function pointer, which has to be cast to the function's
    // real type before it can be called.
    auto set = reinterpret_cast<SetConsoleDisplayModeFn>(GetProcAddress(k, "SetConsoleDisplayMode"));
    ASSERT_NE(set, nullptr);
    COORD size;
    ASSERT_TRUE(set(out, CONSOLE_FULLSCREEN_MODE, &size));
    // The size filled in is that of the whole screen buffer, 80 by 300, not of the 25 rows in the
    // window.
    EXPECT_EQ(size.X, 80);
    EXPECT_EQ(size.Y, 300);
    DWORD flags = 0;
    ASSERT_TRUE(GetConsoleDisplayMode(&flags));
    EXPECT_EQ(flags & CONSOLE_FULLSCREEN, CONSOLE_FULLSCREEN);
    EXPECT_FALSE(set(out, 7, &size));  // neither full screen nor windowed
}

TEST_F(Device, TheWindowMovesWithoutBeingSizedAndKeepsItsRectangle) {
    HWND w = GetConsoleWindow();
    // SWP_NOSIZE makes the zero width and height be ignored; the checks below would find an empty
    // rectangle if they were applied.
    ASSERT_TRUE(SetWindowPos(w, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_GT(r.right, r.left);
    EXPECT_GT(r.bottom, r.top);
    // With both flags set the call succeeds but has nothing to change, so the position 1, 2 is
    // ignored.
    EXPECT_TRUE(SetWindowPos(w, nullptr, 1, 2, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 30);  // SWP_NOMOVE keeps the place
}

TEST_F(Device, TheTitleReachesTheHostOnceWhenTheDeviceIsNextShown) {
    ic::con->setTitle("one");
    ic::con->setTitle("two");
    // Setting a title just stores it; nothing reaches the host until the device is presented.
    EXPECT_EQ(records, "");
    device::present();
    device::present();
    // The first present sends the latest title, so one is never seen. The second sends nothing, as
    // the title has not changed since.
    EXPECT_EQ(records, "title two\n");
}

}  // namespace
