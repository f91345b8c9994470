// The command line of `gobbla`: what it asks for, and the texts it prints.
// Parsed before anything touches the terminal, so that --help and --version
// work anywhere, even without one.
#pragma once

#include <string>
#include <vector>

namespace programs::gobbla {

struct Options {
    enum class Action { play, help, version, error };
    Action action = Action::play;
    bool noState = false;  // --no-state: leave the best-score file alone
    std::string error;     // for Action::error: the one-line message
};

// Called by main with its arguments after the program name;
// returns what to do. The first of --help, --version or a bad argument
// decides; a bad argument's message names it.
Options parseOptions(const std::vector<std::string>& args);

// Called by main; returns the text --help prints on standard output.
std::string helpText();

// Called by main; returns the line --version prints: "gobbla VERSION".
std::string versionText();

// Called by main after an error's message; the hint that follows it.
inline constexpr const char* kUsageHint = "Try 'gobbla --help'.";

}  // namespace programs::gobbla
