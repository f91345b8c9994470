// gobbla-headless's command line, parsed apart from the run so that tests
// and the fuzz target can drive it on any arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless_host.h"

namespace programs::headless {

extern const char* const kUsage;

// The game-state variables a run may start from.
enum class Variable { levelcount, livescount, highscore };

// The largest value each may start with; the least is 0 for all three.
int mostFor(Variable v);

struct Options {
    std::optional<std::string> keys;  // the script's file; none: standard input
    host::headless::Frames frames = host::headless::Frames::all;
    std::optional<std::uint64_t> maxMs;
    std::vector<std::pair<Variable, int>> settings;  // in the order given
    std::optional<std::string> cast;  // also write the run there as an asciicast
    bool help = false;
    bool version = false;  // print "gobbla-headless VERSION" and exit
};

// Whether Windows' own ways to ask for help (/?, -?, /help) are help too:
// on Windows, as in gobbla.exe.
#ifdef _WIN32
inline constexpr bool kWindowsHelpWords = true;
#else
inline constexpr bool kWindowsHelpWords = false;
#endif

// Called by main with its arguments;
// returns "" when they are good (options filled in), else a one-line
// message in which every byte of an argument is shown printable.
std::string parseOptions(int argc, const char* const* argv, Options& options,
                         bool windowsHelpWords = kWindowsHelpWords);

}  // namespace programs::headless
