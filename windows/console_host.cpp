#include "windows/console_host.h"

#define WIN32_LEAN_AND_MEAN
#include <conio.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "device/console_keys.h"
#include "device/cp437.h"
#include "host/screen/notice.h"
#include "windows/console_lock.h"

namespace windows {

namespace {

// How often a wait looks at the keyboard and the console's size.
constexpr DWORD kLookEveryMs = 50;

HANDLE input() { return ::GetStdHandle(STD_INPUT_HANDLE); }

// A key that _getch gives as two bytes (0 or 224, then its scan code).
bool givesTwoBytes(WORD virtualKey) {
    return (virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN) || virtualKey == VK_INSERT ||
           virtualKey == VK_DELETE || (virtualKey >= VK_F1 && virtualKey <= VK_F12);
}

// The game's window on its buffer again, when asking for it failed while
// the console was too small.
void fitWindow(HANDLE game, WindowSize want) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(game, &info)) return;
    const SMALL_RECT& w = info.srWindow;
    if (w.Left == 0 && w.Top == 0 && w.Right + 1 == want.width && w.Bottom + 1 == want.height) return;
    const SMALL_RECT r{0, 0, static_cast<SHORT>(want.width - 1), static_cast<SHORT>(want.height - 1)};
    ::SetConsoleWindowInfo(game, TRUE, &r);
}

// The notice as a terminal of the console's size shows it, for the window
// the game wants: its lines in grey on a black screen.
void drawNotice(HANDLE notice, WindowSize want, COORD size) {
    const SMALL_RECT cell{0, 0, 0, 0};
    ::SetConsoleWindowInfo(notice, TRUE, &cell);
    ::SetConsoleScreenBufferSize(notice, size);
    const SMALL_RECT whole{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    ::SetConsoleWindowInfo(notice, TRUE, &whole);
    const CONSOLE_CURSOR_INFO hidden{100, FALSE};
    ::SetConsoleCursorInfo(notice, &hidden);

    CHAR_INFO black{};
    black.Char.UnicodeChar = L' ';
    black.Attributes = 0;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(std::max<SHORT>(size.X, 0)) *
                                     static_cast<std::size_t>(std::max<SHORT>(size.Y, 0)),
                                 black);
    const host::screen::CellSize has{size.X, size.Y};
    for (const host::screen::NoticeLine& line :
         host::screen::noticeLines(host::screen::CellSize{want.width, want.height}, has, has, ConsoleHost::kPlea)) {
        CHAR_INFO* at = cells.data() + static_cast<std::size_t>(line.row) * static_cast<std::size_t>(size.X) +
                        static_cast<std::size_t>(line.col);
        for (const char c : line.text) {
            at->Char.UnicodeChar = static_cast<WCHAR>(device::cp437Shown(static_cast<unsigned char>(c)));
            at->Attributes = host::screen::kNoticeAttr;
            ++at;
        }
    }
    SMALL_RECT region = whole;
    ::WriteConsoleOutputW(notice, cells.data(), size, COORD{0, 0}, &region);
}

}  // namespace

void showWhole(void* buffer) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(buffer, &info)) return;
    SMALL_RECT region = info.srWindow;
    const COORD size{static_cast<SHORT>(region.Right - region.Left + 1),
                     static_cast<SHORT>(region.Bottom - region.Top + 1)};
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(size.X) * static_cast<std::size_t>(size.Y));
    if (::ReadConsoleOutputW(buffer, cells.data(), size, COORD{0, 0}, &region))
        ::WriteConsoleOutputW(buffer, cells.data(), size, COORD{0, 0}, &region);
}

bool twoByteKeyWaiting(void* in) {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(in, &count) || count == 0) return false;
    // Every record pending: mouse, focus and size records may come before
    // the key in any number.
    std::vector<INPUT_RECORD> records(count);
    if (!::PeekConsoleInputW(in, records.data(), count, &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar == 0 &&
            givesTwoBytes(key.wVirtualKeyCode))
            return true;
    }
    return false;
}

ConsoleHost::~ConsoleHost() {
    if (notice_) ::CloseHandle(notice_);
}

bool ConsoleHost::keyWaiting() {
    waitUntilTheWindowFits();
    // Wine's C runtime counts only keys that carry a character in _kbhit,
    // so an arrow key alone would never be seen there; Windows' counts it,
    // and then the look-ahead adds nothing.
    return ::_kbhit() || twoByteKeyWaiting(input());
}

int ConsoleHost::readKey(bool) {
    // The C runtime reads a key with the console in raw mode, where Ctrl-C
    // is a key and no event: it is called only once a key waits, so the
    // console stays in raw mode for a moment only.
    for (;;) {
        if (keyWaiting()) break;
        if (::WaitForSingleObject(input(), kLookEveryMs) == WAIT_OBJECT_0 && !keyWaiting())
            ::Sleep(10);  // records that are no key (a mouse, a Shift): not to spin on
    }
    const int c = ::_getch();
    // After a prefix comes a scan code (Ctrl-2 gives 0 and then 3).
    if (c == 3 && !afterPrefix_ && onCtrlC_) onCtrlC_();
    afterPrefix_ = !afterPrefix_ && (c == device::keys::kFunction || c == device::keys::kExtended);
    return c;
}

void ConsoleHost::pause(unsigned long ms) {
    waitUntilTheWindowFits();
    ::Sleep(ms);
}

void ConsoleHost::tone(unsigned long hz, unsigned long ms) {
    waitUntilTheWindowFits();
    // The game's timing rests on a tone lasting its duration, on the beat
    // every host keeps (host/sound/tone_beat.h): one called straight after
    // the last continues it, so Beep's and Sleep's lateness never add up.
    // Beep plays what is left of the tone. A system without a sound device
    // refuses Beep at once (Wine returns at once too); the rest is then
    // waited out, so the game keeps its pace either way, and muted alike.
    const auto now = [] {
        using host::sound::BeatTime;
        return std::chrono::duration_cast<BeatTime>(std::chrono::steady_clock::now().time_since_epoch());
    };
    const host::sound::BeatTone t = beat_.place(now(), ms);
    if (const unsigned long left = t.msLeft(now()); left > 0 && !muted_) ::Beep(hz, left);
    while (const unsigned long left = t.msLeft(now())) ::Sleep(left);
    beat_.returned(t, now());
}

void ConsoleHost::waitUntilTheWindowFits() {
    if (!wanted_) return;
    ConsoleLock locked;
    const WindowSize want = *wanted_;
    if (want.width <= 0 || want.height <= 0) return;
    const HANDLE game = ::GetStdHandle(STD_OUTPUT_HANDLE);
    COORD most = ::GetLargestConsoleWindowSize(game);
    const auto fits = [&] { return want.width <= most.X && want.height <= most.Y; };
    if (fits()) {
        fitWindow(game, want);
        return;
    }
    if (!notice_)
        notice_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (!notice_ || notice_ == INVALID_HANDLE_VALUE) {
        notice_ = nullptr;
        return;  // no notice to show: the game plays on as the console allows
    }
    ::SetConsoleActiveScreenBuffer(notice_);
    COORD shown{0, 0};
    while (!fits()) {
        if (most.X != shown.X || most.Y != shown.Y) {
            drawNotice(notice_, want, most);
            shown = most;
        }
        // The console lock is free while we wait: a console event's handler
        // may give the console back and end the game meanwhile.
        unlockConsole();
        ::Sleep(kLookEveryMs * 2);
        lockConsole();
        most = ::GetLargestConsoleWindowSize(notice_);
    }
    ::SetConsoleActiveScreenBuffer(game);
    fitWindow(game, want);
    showWhole(game);
}

}  // namespace windows
