// `gobbla.exe`: the game on a Windows console, through the real console
// functions (windows/win32_binding.cpp), with the options, the best score
// and the demos of `gobbla` on Linux: the player's program
// (programs/player/player.h), which this main gives the console's host,
// its text and the console's end.
//
// The console object (ic::con) is made during static initialisation, and
// making it moves, sizes and clears the console. So everything that must
// come before it runs first of all static initialisation: the command line
// (--help works without a console and leaves it alone), the refusal without
// a console, and noting the console's state, after which the game draws on
// a screen buffer of its own.
//
// Keys, pauses and tones go through the host the main attaches
// (device::attach, the waits the binding shares with the device): the real
// console's (windows/console_host.h), or a recording or a
// replay in front of it (host/demo), exactly as the Linux main puts them in
// front of the terminal's; the real console shows itself, so no host is ever
// asked to present it.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/gobbla.h"
#include "device/waits.h"
#include "programs/player/best_score_file.h"
#include "programs/player/player.h"
#include "windows/binding.h"
#include "windows/console_host.h"
#include "windows/console_keeper.h"
#include "windows/console_lock.h"
#include "windows/unicode.h"

// After the game's headers: <windows.h> defines as macros names that the
// console layer's boundary declares as constants.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

namespace pl = programs::player;

// Text for the player: UTF-8 (the program's code page, by its manifest),
// shown as Unicode on a console whatever its code page; bytes elsewhere.
void say(std::FILE* stream, const std::string& text) {
    std::fflush(stream);
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode)) {
        const std::wstring wide = windows::wide(text);
        DWORD written = 0;
        ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// What the program settles before the console object is made.
struct Prepared {
    pl::Player player{game::main, game::highscore, say};
    windows::ConsoleKeeper keeper;
    windows::ConsoleHost host;
};

Prepared& prepared() {
    static Prepared p;
    return p;
}

std::string environment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? windows::utf8(value) : std::string();
}

std::atomic<bool> gEnding{false};

// A console made for the game alone closes with it: the score line stays
// until a key (windows::consoleOfItsOwn, noted before the game).
bool gOwnConsole = false;
HANDLE gGameThread = nullptr;  // to stop it reading keys while an event's thread waits for one
constexpr const char* kPressAKey = "Press any key to close this window.\n";

void keepTheScoreShown() {
    if (!gOwnConsole) return;
    say(stdout, kPressAKey);
    if (gGameThread && ::GetCurrentThreadId() != ::GetThreadId(gGameThread)) ::SuspendThread(gGameThread);
    windows::waitForAKey();
}

// Gives the console back and reports the score, once, on whichever thread
// ends the game first; false when another is doing so already. The console
// lock stays taken when asked, so that nothing is drawn after the end.
bool end(bool keepLocked) {
    windows::lockConsole();
    if (gEnding.exchange(true)) {
        windows::unlockConsole();
        return false;
    }
    prepared().keeper.giveBack();
    if (!keepLocked) windows::unlockConsole();
    // After an event the game's thread may still be between two console
    // calls; it reads the score and nothing changes it at that point of a
    // tick but the game's own end.
    prepared().player.report();
    return true;
}

int exitStatus(windows::ConsoleEvent event) {
    switch (event) {
    case windows::ConsoleEvent::ctrlC: return pl::kExitCtrlC;
    case windows::ConsoleEvent::ctrlBreak: return pl::kExitCtrlBreak;
    case windows::ConsoleEvent::close: return pl::kExitClosed;
    case windows::ConsoleEvent::logOff: break;
    }
    return pl::kExitLogOff;
}

void onConsoleEvent(windows::ConsoleEvent event) {
    if (!end(true)) return;  // the game's own end is under way
    // A window closing, or Windows logging off, waits for no one.
    if (event == windows::ConsoleEvent::ctrlC || event == windows::ConsoleEvent::ctrlBreak) keepTheScoreShown();
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(exitStatus(event)));
}

void onCtrlCKey() {
    if (end(true)) {
        keepTheScoreShown();
        std::fflush(nullptr);
        ::ExitProcess(pl::kExitCtrlC);
    }
    for (;;) ::Sleep(INFINITE);  // an event's handler is ending the program
}

// Returns the exit status when the program is done before the game, else
// -1: the console is then noted, and the game's own buffer shown.
int beforeTheConsole() {
    Prepared& p = prepared();
    // Narrow, as every file is opened: both UTF-8 by the program's manifest.
    if (const auto done = p.player.begin(std::vector<std::string>(__argv + 1, __argv + __argc),
                                         pl::Environment{std::getenv("GOBBLA_NO_STATE"), std::getenv("NO_COLOR")}))
        return *done;
    p.player.keepBestScoreIn(
        pl::best_score::fileStore(pl::best_score::windowsFolder(environment(L"LOCALAPPDATA").c_str())));

    // The game draws on the console and reads its keyboard; with either
    // redirected it could only hang or scribble into a file.
    DWORD mode = 0;
    if (!::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) ||
        !::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        say(stderr, "gobbla: standard input and output must be a console\n");
        return 1;
    }
    // A recording holds LF alone at each line's end, as on every system.
    _fmode = _O_BINARY;
    gOwnConsole = windows::consoleOfItsOwn();
    gGameThread = ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_QUERY_LIMITED_INFORMATION, FALSE, ::GetCurrentThreadId());
    if (const auto failed = p.player.openRecording()) return *failed;
    if (const std::string why = p.keeper.take(onConsoleEvent); !why.empty()) {
        p.keeper.giveBack();
        say(stderr, "gobbla: " + why + "\n");
        return 1;
    }
    windows::keepWholeWindows();
    return -1;
}

struct BeforeTheConsole {
    BeforeTheConsole() {
        if (const int status = beforeTheConsole(); status >= 0) {
            std::fflush(nullptr);
            std::exit(status);
        }
    }
};

// First of all static initialisation, so before ic::con is made.
__attribute__((init_priority(101))) const BeforeTheConsole gBeforeTheConsole;

}  // namespace

int main() {
    Prepared& p = prepared();
    p.host.setMuted(p.player.options().mute);
    p.host.setCtrlC(onCtrlCKey);
    p.host.setWantedWindow(&windows::wantedWindow());
    // Where a terminal shows it on its last row, a console window shows it
    // in its title bar.
    device::Host& front = p.player.front(p.host, [] {
        windows::lockConsole();
        ::SetConsoleTitleA(pl::kEndOfRecording);
        windows::unlockConsole();
    });
    device::attach(&front);
    return p.player.play([] {
        if (end(false)) keepTheScoreShown();
    });
}
