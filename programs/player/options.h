// The command line and the environment of `gobbla` and `gobbla.exe`: what
// they ask for, and the texts the program prints. One module for both
// systems, so that both take the same options with the same messages.
// Parsed before anything touches the terminal or the console, so that
// --help and --version work anywhere, even without one. The web page's
// arguments, from its address, are here too (parsePageOptions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/script/key_script.h"

namespace programs::player {

struct Options {
    enum class Action { play, help, version, error };
    Action action = Action::play;
    bool noState = false;  // --no-state, or GOBBLA_NO_STATE: leave the best-score file alone
    bool mute = false;     // --mute: tones become silent waits of the same length
    bool noColor = false;  // NO_COLOR: the monochrome look (the terminal's side)
    bool noResize = false; // --no-resize, or GOBBLA_NO_RESIZE: never ask the terminal to grow
    std::optional<std::string> record;  // --record FILE
    std::optional<std::string> replay;  // --replay FILE
    std::string error;     // for Action::error: the one-line message
};

// What the program reads of its environment, each the variable's value or
// null when it is unset.
struct Environment {
    const char* noState = nullptr;  // GOBBLA_NO_STATE
    const char* noColor = nullptr;  // NO_COLOR
    const char* noResize = nullptr; // GOBBLA_NO_RESIZE
};

// The systems whose help differs (where the best score lives, what the
// screen and the sound are, the exit statuses of the ways out), and whose
// words for help differ: Windows' own /? (and -?, /help) as well.
enum class System { posix, windows };
#ifdef _WIN32
inline constexpr System kThisSystem = System::windows;
#else
inline constexpr System kThisSystem = System::posix;
#endif

// Called by main with its arguments after the program name and its
// environment; returns what to do. The first of --help, --version or a bad
// argument decides; a bad argument's message names it, its control bytes
// shown escaped. A variable counts when it is set and not empty.
Options parseOptions(const std::vector<std::string>& args, const Environment& env = {},
                     System system = kThisSystem);

// Whether arg is one of Windows' own ways to ask a program for its help:
// /?, -? or /help (/HELP and so on, as Windows' words take any case).
bool isWindowsHelp(const std::string& arg);

// The web page's arguments, from its address, for tests and demos.
struct PageOptions {
    // --keys SCRIPT: a key script (the runner's format, as text), replayed
    // as `gobbla --replay` replays one.
    std::optional<std::vector<host::script::KeyEvent>> keys;
    // --hold T,T...: with --keys, the game times at which the replay stops
    // until the page lets it go on.
    std::vector<std::uint64_t> hold;
    std::string error;    // why the arguments are refused, or ""
    std::string warning;  // the key script's last line left out, as the runner warns, or ""
};

// Called by the web page's main with its arguments after the program name;
// returns what they ask for, or why they are refused.
PageOptions parsePageOptions(const std::vector<std::string>& args);

// Called by main; returns the text --help prints on standard output.
std::string helpText(System system = kThisSystem);

// Called by main; returns the line --version prints: "gobbla VERSION".
std::string versionText();

// Called by main after an error's message; the hint that follows it.
inline constexpr const char* kUsageHint = "Try 'gobbla --help'.";

// The exit status of each way out that is not the game's own end; the
// Linux ones are 128 plus the signal's number. On Windows each console
// event ends the game as its nearest signal would: Ctrl-C as SIGINT,
// Ctrl-Break as the C runtime's SIGBREAK (21), closing the window as
// SIGHUP, logging off or shutting down as SIGTERM.
inline constexpr int kExitCtrlC = 130;
inline constexpr int kExitCtrlBreak = 128 + 21;
inline constexpr int kExitClosed = 129;
inline constexpr int kExitLogOff = 143;

}  // namespace programs::player
