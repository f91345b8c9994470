// gobbla.exe in the console of this program (under Wine, in a terminal):
// the console is set to known values, the game is started in that same
// console and ended in one of the ways a player ends it, and then every
// value is read back through the Windows functions and compared with what
// it was. Keys and console events are sent the way Windows sends them: key
// records written into the console's input, GenerateConsoleCtrlEvent.
//
// The console is this program's standard output, so GoogleTest prints
// nothing there: the results go to the file --gtest_output names, and the
// exit status tells pass or fail (tests/windows/wine/wine_test.cpp reads
// both, and the files a case leaves in GOBBLA_KEEPER_DIR).
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

HANDLE in() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// The folder the Linux side reads, as a Windows path.
std::string workDir() {
    const char* d = std::getenv("GOBBLA_KEEPER_DIR");
    return d ? d : ".";
}

std::string utf8(const std::wstring& w) {
    std::string s(w.size() * 3, '\0');
    s.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(),
                                                          static_cast<int>(s.size()), nullptr, nullptr)));
    return s;
}

// Everything of the console a game changes and gives back.
struct ConsoleState {
    std::wstring title;
    WORD attributes = 0;
    COORD bufferSize{};
    SMALL_RECT window{};
    RECT place{};
    CONSOLE_CURSOR_INFO cursor{};
    DWORD inMode = 0, outMode = 0;
    UINT inCodePage = 0, outCodePage = 0;
    std::wstring marker;  // the player's own text on the player's buffer
};

constexpr SHORT kMarkerRow = 3;
const std::wstring kMarker = L"the player's own text, kept";

std::wstring charsAt(HANDLE buffer, SHORT x, SHORT y, DWORD n) {
    std::wstring s(n, L'\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(buffer, s.data(), n, COORD{x, y}, &read);
    s.resize(read);
    return s;
}

ConsoleState stateNow() {
    ConsoleState s;
    std::wstring title(4096, L'\0');
    title.resize(GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size())));
    s.title = title;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out(), &info);
    s.attributes = info.wAttributes;
    s.bufferSize = info.dwSize;
    s.window = info.srWindow;
    GetWindowRect(GetConsoleWindow(), &s.place);
    GetConsoleCursorInfo(out(), &s.cursor);
    GetConsoleMode(in(), &s.inMode);
    GetConsoleMode(out(), &s.outMode);
    s.inCodePage = GetConsoleCP();
    s.outCodePage = GetConsoleOutputCP();
    s.marker = charsAt(out(), 0, kMarkerRow, static_cast<DWORD>(kMarker.size()));
    return s;
}

void expectSame(const ConsoleState& was, const ConsoleState& now) {
    EXPECT_TRUE(now.title == was.title) << "the title";
    EXPECT_EQ(now.attributes, was.attributes) << "the text attribute";
    EXPECT_EQ(now.bufferSize.X, was.bufferSize.X) << "the buffer's width";
    EXPECT_EQ(now.bufferSize.Y, was.bufferSize.Y) << "the buffer's height";
    EXPECT_EQ(now.window.Left, was.window.Left) << "the window";
    EXPECT_EQ(now.window.Top, was.window.Top) << "the window";
    EXPECT_EQ(now.window.Right, was.window.Right) << "the window";
    EXPECT_EQ(now.window.Bottom, was.window.Bottom) << "the window";
    EXPECT_EQ(now.place.left, was.place.left) << "the window's place";
    EXPECT_EQ(now.place.top, was.place.top) << "the window's place";
    EXPECT_EQ(now.place.right - now.place.left, was.place.right - was.place.left) << "the window's width";
    EXPECT_EQ(now.place.bottom - now.place.top, was.place.bottom - was.place.top) << "the window's height";
    EXPECT_EQ(now.cursor.dwSize, was.cursor.dwSize) << "the cursor's size";
    EXPECT_EQ(now.cursor.bVisible, was.cursor.bVisible) << "the cursor's visibility";
    EXPECT_EQ(now.inMode, was.inMode) << "the input mode";
    EXPECT_EQ(now.outMode, was.outMode) << "the output mode";
    EXPECT_EQ(now.inCodePage, was.inCodePage);
    EXPECT_EQ(now.outCodePage, was.outCodePage);
    EXPECT_TRUE(now.marker == was.marker) << "the player's text: " << utf8(now.marker) << " for " << utf8(was.marker);
}

// Whether a console window shown on the desktop is as large in pixels as
// its window in cells in its font; a console sizes it a moment after the
// cells change. A window not shown (Wine's in a terminal) is never sized.
bool windowSizeSettled() {
    const HWND window = GetConsoleWindow();
    if (!window || !IsWindowVisible(window)) return true;
    CONSOLE_FONT_INFO font{};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    RECT client{};
    if (!GetCurrentConsoleFont(out(), FALSE, &font) || !GetConsoleScreenBufferInfo(out(), &info) ||
        !GetClientRect(window, &client))
        return false;
    const COORD cell = GetConsoleFontSize(out(), font.nFont);
    return client.right == cell.X * (info.srWindow.Right - info.srWindow.Left + 1) &&
           client.bottom == cell.Y * (info.srWindow.Bottom - info.srWindow.Top + 1);
}

// The console as a player might have left it: nothing like the game's.
void setKnownState(bool roomy) {
    SetConsoleTitleW(L"my-cmd \u043A\u043B\u044E\u0447");
    const COORD largest = GetLargestConsoleWindowSize(out());
    // A buffer wider and far taller than the window, the window scrolled.
    const SHORT w = roomy ? static_cast<SHORT>(largest.X - 10) : largest.X;
    const SHORT h = roomy ? static_cast<SHORT>(largest.Y - 6) : largest.Y;
    const SMALL_RECT small{0, 0, 0, 0};
    SetConsoleWindowInfo(out(), TRUE, &small);
    SetConsoleScreenBufferSize(out(), COORD{static_cast<SHORT>(w + 5), 300});
    // Scrolled down, not sideways: the score line ends in column 0.
    const SHORT top = roomy ? 4 : 0;
    const SMALL_RECT window{0, top, static_cast<SHORT>(w - 1), static_cast<SHORT>(top + h - 1)};
    SetConsoleWindowInfo(out(), TRUE, &window);
    SetConsoleTextAttribute(out(), 0x1F);
    const CONSOLE_CURSOR_INFO cursor{37, TRUE};
    SetConsoleCursorInfo(out(), &cursor);
    SetConsoleMode(out(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    SetConsoleMode(in(), ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE |
                             ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS);
    SetWindowPos(GetConsoleWindow(), nullptr, 321, 123, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    DWORD written = 0;
    WriteConsoleOutputCharacterW(out(), kMarker.data(), static_cast<DWORD>(kMarker.size()), COORD{0, kMarkerRow},
                                 &written);
    SetConsoleCursorPosition(out(), COORD{4, static_cast<SHORT>(window.Top + 6)});
}

// What the console shows: the screen buffer that is active.
std::vector<std::wstring> shownRows() {
    HANDLE active = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<std::wstring> rows;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (active != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(active, &info))
        for (SHORT y = 0; y < info.dwSize.Y && y < 80; ++y)
            rows.push_back(charsAt(active, 0, y, static_cast<DWORD>(info.dwSize.X)));
    if (active != INVALID_HANDLE_VALUE) CloseHandle(active);
    return rows;
}

bool shows(const std::wstring& text) {
    for (const std::wstring& row : shownRows())
        if (row.find(text) != std::wstring::npos) return true;
    return false;
}

template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds most = 60s) {
    const auto until = std::chrono::steady_clock::now() + most;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

bool titleIs(const std::wstring& title) {
    std::wstring t(4096, L'\0');
    t.resize(GetConsoleTitleW(t.data(), static_cast<DWORD>(t.size())));
    return t == title;
}

// A key pressed and let go, as the console puts it in its input.
void press(WORD virtualKey, wchar_t ch, DWORD control = 0) {
    INPUT_RECORD r[2]{};
    for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = r[i].Event.KeyEvent;
        k.bKeyDown = i == 0;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = virtualKey;
        k.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, 0));
        k.uChar.UnicodeChar = ch;
        k.dwControlKeyState = control | (ch == 0 ? ENHANCED_KEY : 0);
    }
    DWORD written = 0;
    WriteConsoleInputW(in(), r, 2, &written);
}

struct Game {
    PROCESS_INFORMATION process{};
    bool started = false;

    explicit Game(const std::wstring& args, HANDLE standardOutput = nullptr, DWORD flags = 0) {
        std::wstring line = L"\"" GOBBLA_EXE L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (standardOutput) {
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = in();
            si.hStdOutput = standardOutput;
            si.hStdError = standardOutput;
        }
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, standardOutput != nullptr, flags,
                                 nullptr, nullptr, &si, &process);
    }
    ~Game() {
        if (!started) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The exit status, or nothing when it does not end in time.
    std::optional<DWORD> ended(std::chrono::milliseconds most = 30s) {
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(most.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

const std::wstring kGameTitle = L"Gobbla by Quarzfeld";

// The score line, on the player's buffer.
bool scoreLineShown(const std::wstring& line) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out(), &info);
    for (SHORT y = 0; y < info.dwSize.Y; ++y)
        if (charsAt(out(), 0, y, static_cast<DWORD>(info.dwSize.X)).find(line) != std::wstring::npos) return true;
    return false;
}

BOOL WINAPI ignoreEvents(DWORD) { return TRUE; }

class Keeper : public ::testing::Test {
protected:
    void SetUp() override {
        // The events sent to the game reach every program of the console.
        SetConsoleCtrlHandler(ignoreEvents, TRUE);
        setKnownState(true);
        ASSERT_TRUE(waitFor(windowSizeSettled, 10s)) << "the console window never took its size";
        before_ = stateNow();
        // The known values took.
        ASSERT_EQ(before_.attributes, 0x1F);
        ASSERT_EQ(before_.cursor.dwSize, 37u);
        ASSERT_EQ(before_.place.left, 321);
        ASSERT_EQ(before_.place.top, 123);
    }

    // The game up, on its title screen.
    void startedAndShowingTheTitle(Game& game) {
        ASSERT_TRUE(game.started);
        ASSERT_TRUE(waitFor([] { return titleIs(kGameTitle) && shows(L"- Press Enter to start -"); }));
    }

    ConsoleState before_;
};

TEST_F(Keeper, GameOverGivesEverythingBackAndPrintsTheScore) {
    const std::string recording = workDir() + "\\recording.keys";
    // Its score a first best: the best game's recording is kept beside it
    // (the Linux side compares it with --record's).
    const std::string state = workDir() + "\\appdata";
    CreateDirectoryA(state.c_str(), nullptr);
    SetEnvironmentVariableA("LOCALAPPDATA", state.c_str());
    SetEnvironmentVariableA("GOBBLA_NO_STATE", nullptr);
    Game game(L"--mute --record \"" + std::wstring(recording.begin(), recording.end()) + L"\"");
    startedAndShowingTheTitle(game);
    press(VK_RETURN, L'\r');
    ASSERT_TRUE(waitFor([] { return shows(L"GET READY!"); }));
    ASSERT_TRUE(waitFor([] { return !shows(L"GET READY!"); }));
    // Left alone, the player is caught three times.
    ASSERT_TRUE(waitFor([] { return shows(L"Game Over!"); }, 120s));
    // The last screen, for the Linux runner to replay to.
    {
        std::ofstream screen(workDir() + "\\screen.txt", std::ios::binary);
        for (const std::wstring& row : shownRows()) screen << utf8(row) << "\n";
    }
    // Any key leaves; an arrow key's two bytes are recorded by its name.
    press(VK_RIGHT, 0);
    EXPECT_EQ(game.ended(), 0u);
    expectSame(before_, stateNow());
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score "));
    EXPECT_TRUE(scoreLineShown(L"Gobbla: the best game's keys are kept in "));
}

TEST_F(Keeper, CtrlCEventGivesEverythingBack) {
    Game game(L"--no-state");
    startedAndShowingTheTitle(game);
    press(VK_RETURN, L'\r');
    ASSERT_TRUE(waitFor([] { return shows(L"GET READY!"); }));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(game.ended(), 130u);
    expectSame(before_, stateNow());
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score 0"));
}

// A replay from a key script whose name no ANSI code page has.
TEST_F(Keeper, AReplayOfAnyNameAndCtrlCEndsIt) {
    const std::wstring script = L"\u043A\u043B\u044E\u0447\u0438.keys";
    const std::string dir = workDir();
    const std::wstring path = std::wstring(dir.begin(), dir.end()) + L"\\" + script;
    {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        const char keys[] = "0 enter\n";
        DWORD written = 0;
        WriteFile(f, keys, sizeof keys - 1, &written, nullptr);
        CloseHandle(f);
    }
    Game game(L"--no-state --replay \"" + path + L"\"");
    ASSERT_TRUE(game.started);
    // The script's Enter leaves the title screen by itself.
    ASSERT_TRUE(waitFor([] { return shows(L"GET READY!"); }));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(game.ended(), 130u);
    expectSame(before_, stateNow());
    // A replay keeps no best score.
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score 0"));
}

// The best score kept in %LOCALAPPDATA%\Gobbla from one game to the next.
TEST_F(Keeper, TheBestScorePersistsBetweenGames) {
    const std::string dir = workDir() + "\\appdata";
    CreateDirectoryA(dir.c_str(), nullptr);
    SetEnvironmentVariableA("LOCALAPPDATA", dir.c_str());
    SetEnvironmentVariableA("GOBBLA_NO_STATE", nullptr);
    const auto play = [&] {
        Game game(L"");
        startedAndShowingTheTitle(game);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        EXPECT_EQ(game.ended(), 130u);
    };
    play();
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score 0, best 0"));
    std::ifstream first(dir + "\\Gobbla\\best-score", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(first)), {}), "0\n");
    first.close();
    std::ofstream(dir + "\\Gobbla\\best-score", std::ios::binary) << "5310\n";
    FlushConsoleInputBuffer(in());
    play();
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score 0, best 5310"));
    expectSame(before_, stateNow());
}

// Ctrl-Break to the game's own process group (where Ctrl-C starts off,
// as it does for a program started so: the game turns it back on).
TEST_F(Keeper, CtrlBreakEventGivesEverythingBack) {
    Game game(L"--no-state", nullptr, CREATE_NEW_PROCESS_GROUP);
    startedAndShowingTheTitle(game);
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, game.process.dwProcessId))
        GTEST_SKIP() << "this console sends no Ctrl-Break (Wine 8 does not): error " << GetLastError();
    EXPECT_EQ(game.ended(), 149u);
    expectSame(before_, stateNow());
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score 0"));
}

// A Ctrl-C the console hands over as a key (as it does while the C
// runtime reads one) ends the game too, and never starts it.
TEST_F(Keeper, CtrlCAsAKeyEndsTheGameNeverStartsIt) {
    Game game(L"--no-state");
    startedAndShowingTheTitle(game);
    press('C', L'\x03', LEFT_CTRL_PRESSED);
    EXPECT_EQ(game.ended(), 130u);
    expectSame(before_, stateNow());
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score 0"));
}

// Started as Explorer starts it, alone in a console with a window of its
// own (this program leaves the console before the game looks, and comes
// back once it has: the recording it opens just after says so), the game
// keeps the score line on the screen until a key, however it ended.
class KeeperOwnWindow : public Keeper, public ::testing::WithParamInterface<bool> {};

TEST_P(KeeperOwnWindow, TheScoreStaysUntilAKey) {
    const bool ctrlCAsAKey = GetParam();
    ASSERT_TRUE(IsWindowVisible(GetConsoleWindow())) << "run in a console with a window (wineconsole)";
    const std::string recording = workDir() + "\\own-window.keys";
    DeleteFileA(recording.c_str());
    Game game(L"--no-state --record \"" + std::wstring(recording.begin(), recording.end()) + L"\"", nullptr,
              CREATE_SUSPENDED);
    ASSERT_TRUE(game.started);
    ASSERT_TRUE(FreeConsole());
    ResumeThread(game.process.hThread);
    const bool looked = waitFor([&] { return GetFileAttributesA(recording.c_str()) != INVALID_FILE_ATTRIBUTES; });
    ASSERT_TRUE(AttachConsole(game.process.dwProcessId)) << GetLastError();
    ASSERT_TRUE(looked) << "the game never opened its recording";
    const auto reopen = [](const wchar_t* name, DWORD which) {
        SetStdHandle(which, CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    };
    reopen(L"CONIN$", STD_INPUT_HANDLE);
    SetConsoleCtrlHandler(ignoreEvents, TRUE);
    startedAndShowingTheTitle(game);
    if (ctrlCAsAKey)
        press('C', L'\x03', LEFT_CTRL_PRESSED);
    else
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // Shown on the player's buffer, given back by then.
    ASSERT_TRUE(waitFor([] { return shows(L"Press any key to close this window."); })) << "no plea to press a key";
    reopen(L"CONOUT$", STD_OUTPUT_HANDLE);
    EXPECT_TRUE(scoreLineShown(L"Gobbla: score 0"));
    // It waits, a shift key alone is no key, and then any key closes it.
    EXPECT_FALSE(game.ended(1500ms).has_value()) << "it did not wait for a key";
    press(VK_SHIFT, 0);
    EXPECT_FALSE(game.ended(500ms).has_value()) << "a shift key alone closed it";
    press(VK_SPACE, L' ');
    EXPECT_EQ(game.ended(), 130u);
    expectSame(before_, stateNow());
}

INSTANTIATE_TEST_SUITE_P(Endings, KeeperOwnWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CtrlCAsAKey" : "CtrlCEvent"; });

TEST_F(Keeper, WithoutAConsoleTheRefusalChangesNothing) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string path = workDir() + "\\refusal.txt";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        Game game(L"--no-state", file);
        ASSERT_TRUE(game.started);
        EXPECT_EQ(game.ended(), 1u);
    }
    CloseHandle(file);
    expectSame(before_, stateNow());
    std::ifstream said(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(said)), {});
    // A text file, as Windows writes them.
    EXPECT_EQ(text, "gobbla: standard input and output must be a console\r\n");
}

// In a console that cannot show the title's 50 by 25: the terminal's
// notice, until the console is given up with Ctrl-C.
TEST(KeeperSmall, AConsoleTooSmallShowsTheNoticeUntilCtrlC) {
    SetConsoleCtrlHandler(ignoreEvents, TRUE);
    const COORD largest = GetLargestConsoleWindowSize(out());
    ASSERT_LT(largest.X, 50) << "run in a console narrower than the title";
    setKnownState(false);
    ASSERT_TRUE(waitFor(windowSizeSettled, 10s)) << "the console window never took its size";
    const ConsoleState before = stateNow();
    Game game(L"--no-state");
    ASSERT_TRUE(game.started);
    const std::wstring sizes =
        L"needs 50x25, has " + std::to_wstring(largest.X) + L"x" + std::to_wstring(largest.Y);
    ASSERT_TRUE(waitFor([&] { return shows(L"Enlarge the window; Ctrl-C leaves") && shows(sizes); }));
    // The game waits: its title never shows meanwhile.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(shows(L"Press Enter to start"));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(game.ended(), 130u);
    expectSame(before, stateNow());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    return RUN_ALL_TESTS();
}
