#include "windows/console_keeper.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "windows/console_host.h"
#include "windows/unicode.h"

namespace windows {

struct ConsoleKeeper::Noted {
    HANDLE in = nullptr;
    HANDLE stdOut = nullptr;  // the standard output handle as it was
    HANDLE out = nullptr;     // the player's screen buffer
    HANDLE game = nullptr;  // the game's
    DWORD inMode = 0;
    DWORD outMode = 0;
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    CONSOLE_CURSOR_INFO cursor{};
    std::wstring title;
    HWND window = nullptr;
    RECT place{};
};

namespace {

ConsoleEventHandler gHandler = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (!gHandler) return FALSE;
    switch (event) {
    case CTRL_C_EVENT: gHandler(ConsoleEvent::ctrlC); break;
    case CTRL_BREAK_EVENT: gHandler(ConsoleEvent::ctrlBreak); break;
    case CTRL_CLOSE_EVENT: gHandler(ConsoleEvent::close); break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: gHandler(ConsoleEvent::logOff); break;
    default: return FALSE;
    }
    return TRUE;  // the game is ending by another way, which gives the console back
}

std::wstring titleOf() {
    // GetConsoleTitleW answers 0 for an empty title as for a failure.
    std::wstring title(64 * 1024, L'\0');
    const DWORD n = ::GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
    title.resize(n < title.size() ? n : 0);
    return title;
}

bool modifierAlone(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
    }
}

// The window's place on the desktop, and its size in pixels. A console
// sizes its window to the buffer's window in cells when it gets round to
// it, after the call that changed them has returned (Wine's a little later,
// from its own message loop): so the size is waited for, a moment at most,
// before the program ends and leaves the console as it is then; a window
// still of another size is sized as it was.
void giveBackThePlace(HWND window, const RECT& was) {
    const LONG width = was.right - was.left, height = was.bottom - was.top;
    RECT now{};
    const auto sizeBack = [&] {
        return ::GetWindowRect(window, &now) && now.right - now.left == width && now.bottom - now.top == height;
    };
    for (int i = 0; i < 50 && !sizeBack(); ++i) ::Sleep(10);
    const bool sized = sizeBack();
    if (!::GetWindowRect(window, &now)) return;
    if (!sized || now.left != was.left || now.top != was.top)
        ::SetWindowPos(window, nullptr, was.left, was.top, width, height,
                       (sized ? SWP_NOSIZE : 0) | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

}  // namespace

bool consoleOfItsOwn() {
    DWORD ids[2] = {};
    const HWND window = ::GetConsoleWindow();
    return ::GetConsoleProcessList(ids, 2) == 1 && window && ::IsWindowVisible(window);
}

void waitForAKey() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(in, &mode)) return;
    // Ctrl-C as a key like any other, not an event.
    ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    ::FlushConsoleInputBuffer(in);
    for (;;) {
        INPUT_RECORD r{};
        DWORD n = 0;
        if (!::ReadConsoleInputW(in, &r, 1, &n) || n == 0) break;
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && !modifierAlone(r.Event.KeyEvent.wVirtualKeyCode))
            break;
    }
    ::SetConsoleMode(in, mode);
}

std::string ConsoleKeeper::take(ConsoleEventHandler handler) {
    Noted& n = *(noted_ = new Noted);
    n.in = ::GetStdHandle(STD_INPUT_HANDLE);
    n.stdOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // A handle of the buffer shown now, whatever comes to be shown later
    // (Wine's standard output handle follows the buffer shown).
    n.out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (n.out == INVALID_HANDLE_VALUE) return "the console cannot be read: " + errorText(::GetLastError());
    if (!::GetConsoleMode(n.in, &n.inMode) || !::GetConsoleMode(n.out, &n.outMode) ||
        !::GetConsoleScreenBufferInfo(n.out, &n.buffer) || !::GetConsoleCursorInfo(n.out, &n.cursor))
        return "the console cannot be read: " + errorText(::GetLastError());
    n.title = titleOf();
    n.window = ::GetConsoleWindow();
    if (n.window && !::GetWindowRect(n.window, &n.place)) n.window = nullptr;

    // Events first: from here on every end gives the console back.
    gHandler = handler;
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);

    n.game = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (n.game == INVALID_HANDLE_VALUE || !::SetConsoleActiveScreenBuffer(n.game))
        return "the console gives no screen buffer for the game: " + errorText(::GetLastError());
    ::SetStdHandle(STD_OUTPUT_HANDLE, n.game);
    // Ctrl-C as an event, no quick edit, no mouse or window records; the
    // insert mode as it was.
    ::SetConsoleMode(n.in, (n.inMode & ENABLE_INSERT_MODE) | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
    return {};
}

void ConsoleKeeper::giveBack() {
    if (!noted_ || givenBack_ || noted_->out == INVALID_HANDLE_VALUE) return;
    givenBack_ = true;
    const Noted& n = *noted_;
    // The keys typed for the game are not the shell's.
    ::FlushConsoleInputBuffer(n.in);
    ::SetConsoleMode(n.in, n.inMode);
    if (n.game && n.game != INVALID_HANDLE_VALUE) {
        ::SetConsoleActiveScreenBuffer(n.out);
        ::SetStdHandle(STD_OUTPUT_HANDLE, n.stdOut);
    }
    // The player's buffer was never drawn on; what a console may have moved
    // with the buffer shown is set again all the same, window last (a
    // buffer may not be smaller than its window, nor a window larger).
    ::SetConsoleMode(n.out, n.outMode);
    ::SetConsoleTextAttribute(n.out, n.buffer.wAttributes);
    ::SetConsoleCursorInfo(n.out, &n.cursor);
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (::GetConsoleScreenBufferInfo(n.out, &now)) {
        const SMALL_RECT& was = n.buffer.srWindow;
        const bool sameSize = now.dwSize.X == n.buffer.dwSize.X && now.dwSize.Y == n.buffer.dwSize.Y;
        const bool sameWindow = now.srWindow.Left == was.Left && now.srWindow.Top == was.Top &&
                                now.srWindow.Right == was.Right && now.srWindow.Bottom == was.Bottom;
        if (!sameSize && !::SetConsoleScreenBufferSize(n.out, n.buffer.dwSize)) {
            ::SetConsoleWindowInfo(n.out, TRUE, &was);
            ::SetConsoleScreenBufferSize(n.out, n.buffer.dwSize);
        }
        if (!sameWindow) ::SetConsoleWindowInfo(n.out, TRUE, &was);
    }
    ::SetConsoleCursorPosition(n.out, n.buffer.dwCursorPosition);
    ::SetConsoleTitleW(n.title.c_str());
    if (n.game && n.game != INVALID_HANDLE_VALUE) showWhole(n.out);
    if (n.window) giveBackThePlace(n.window, n.place);
}

}  // namespace windows
