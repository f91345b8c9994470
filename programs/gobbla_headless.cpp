// gobbla-headless: plays the real game on the headless host, with keys from
// a script and a virtual clock, and prints what happens as records.
//
//   gobbla-headless [--keys FILE] [--frames all|end|none] [--set NAME=VALUE]... [--max-ms N]
//                   [--cast FILE]
#include <charconv>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_device.h"
#include "console/host/headless_host.h"
#include "game/gobbla.h"
#include "programs/headless_cast.h"

namespace {

// The ranges for --set are typed out here and held again in kSettings, so a changed limit must be
// changed in both.
constexpr const char* kUsage =
    "usage: gobbla-headless [--keys FILE] [--frames all|end|none] [--set NAME=VALUE]... "
    "[--max-ms N] [--cast FILE]\n"
    "  --keys FILE    key script (default: standard input), one line per moment:\n"
    "                 TIME TOKEN...  (TIME in virtual ms; TOKEN a byte, 0x hex, or\n"
    "                 up, down, left, right, enter, esc, space)\n"
    "  --frames WHICH all frames (default), only the last one, or none\n"
    "  --set NAME=VALUE  initial value of levelcount (0-255), livescount (0 or more)\n"
    "                 or highscore (0-2000000000)\n"
    "  --max-ms N     end the run once a pause or tone carries the clock past N\n"
    "  --cast FILE    also write the run to FILE as an asciicast v2 recording\n";

// The game-state variables a run may start from, with the values that keep
// the game within its own rules: the level stays within 1 to 256, and a
// whole game's points (at most 256 levels of 2240) cannot overflow the score.
struct Setting {
    const char* name;
    int* variable;
    // The highest value accepted, itself included. The lowest is 0 for each setting and needs no
    // field, because parseNumber takes no minus sign.
    int most;
};
// Holds pointers to the game's variables, so that parseArgs can check values while main stores
// them only once the whole command line and the key script are good. The highest score leaves room
// for a full game: 2000000000 + 256 * 2240 = 2000573440, below the 2147483647 of a 32-bit int.
const Setting kSettings[] = {
    {"levelcount", &game::levelcount, 255},
    {"livescount", &game::livescount, INT_MAX},
    {"highscore", &game::highscore, 2000000000},
};

// True only when the whole text is digits and fits T. The first character is tested because
// from_chars would accept "-5" for a signed type. "12x" fails because reading stops at the x,
// short of the end; value may then already hold 12, so callers must not use it after false.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Returns the exit status for main to pass on. The usage follows only errors in the arguments, not
// trouble with a file.
int fail(const std::string& message, bool withUsage) {
    std::cerr << "gobbla-headless: " << message << "\n";
    if (withUsage) std::cerr << kUsage;
    return 2;
}

struct Options {
    std::optional<std::string> keys;
    ic::host::Frames frames = ic::host::Frames::all;
    std::optional<std::uint64_t> maxMs;
    // Kept in the order given: when a name is set twice, main stores both values and the later one
    // stays.
    std::vector<std::pair<int*, int>> settings;
    std::optional<std::string> cast;
};

// Returns an error message, or "" when the arguments are good.
std::string parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        // Cuts at the first = only, so the value may hold another: "--set=levelcount=3" becomes
        // "--set" with the value "levelcount=3", which is split again below.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.erase(eq);
            }
        }
        // Prefers the text after the =, even when empty, and otherwise takes the next word,
        // whatever it looks like. It moves i past that word, so an option may call it only once.
        // False means that no word is left.
        auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--keys") {
            if (!value(v)) return "--keys needs a file name";
            o.keys = v;
        } else if (arg == "--frames") {
            if (!value(v)) return "--frames needs all, end or none";
            if (v == "all")
                o.frames = ic::host::Frames::all;
            else if (v == "end")
                o.frames = ic::host::Frames::end;
            else if (v == "none")
                o.frames = ic::host::Frames::none;
            else
                return "--frames takes all, end or none, not '" + v + "'";
        } else if (arg == "--max-ms") {
            std::uint64_t n = 0;
            if (!value(v)) return "--max-ms needs a number of milliseconds";
            if (!parseNumber(v, n)) return "--max-ms takes whole milliseconds, 0 or more, not '" + v + "'";
            o.maxMs = n;
        } else if (arg == "--set") {
            if (!value(v)) return "--set needs NAME=VALUE";
            const auto eq = v.find('=');
            if (eq == std::string::npos) return "--set takes NAME=VALUE, not '" + v + "'";
            const std::string name = v.substr(0, eq);
            const std::string number = v.substr(eq + 1);
            const Setting* s = nullptr;
            for (const Setting& candidate : kSettings)
                if (name == candidate.name) s = &candidate;
            if (!s) return "--set: unknown name '" + name + "' (levelcount, livescount or highscore)";
            int n = 0;
            // For livescount the limit is INT_MAX, which n cannot exceed; a larger number is
            // refused by parseNumber, as it does not fit an int.
            if (!parseNumber(number, n) || n > s->most)
                return "--set " + name + ": '" + number + "' is not a whole number from 0 to " +
                       std::to_string(s->most);
            o.settings.emplace_back(s->variable, n);
        } else if (arg == "--cast") {
            if (!value(v) || v.empty()) return "--cast needs a file name";
            o.cast = v;
        } else if (arg == "--help" || arg == "-h") {
            // Not an error: main looks for exactly this word, prints the usage on standard output
            // and returns 0. No real message may be the same.
            return "help";
        } else {
            // Shows argv[i], as arg has already lost its = and what followed.
            return "unknown argument '" + std::string(argv[i]) + "'";
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::string error = parseArgs(argc, argv, options); !error.empty()) {
        if (error == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        return fail(error, true);
    }

    std::vector<ic::host::KeyEvent> keys;
    std::string error;
    if (options.keys) {
        std::ifstream file(*options.keys);
        if (!file) return fail("cannot read the key script '" + *options.keys + "'", false);
        // The whole script is parsed before the game starts, so a mistake in its last line stops
        // the run with status 2 and no cast begun.
        if (!ic::host::parseKeyScript(file, keys, error)) return fail(*options.keys + ", " + error, false);
    } else if (!ic::host::parseKeyScript(std::cin, keys, error)) {
        return fail("standard input, " + error, false);
    }

    ic::host::HeadlessHost& host = ic::host::headless();
    host.setKeys(std::move(keys));
    host.setFrames(options.frames);
    host.setMaxMs(options.maxMs);
    for (const auto& [variable, value] : options.settings) *variable = value;
    if (options.cast)
        if (const std::string why = headless_cast::start(host, *options.cast); !why.empty())
            return fail(why, false);

    try {
        // The run has two ways out. When game::main returns, its code goes into the closing record
        // after a last frame. When RunEnded comes through the game instead, there is no code to
        // give, only the reason. The program returns 0 after both, whatever the game's code,
        // unless the cast then fails.
        const int code = game::main();
        ic::presentConsoleDevice();
        host.frame("end");
        host.endRun("exit", code);
    } catch (const ic::host::RunEnded& ended) {
        host.endRun(ended.reason, std::nullopt);
    }
    // Pushes the records out before the cast is completed, so that they precede any message about
    // it.
    std::fflush(stdout);
    if (options.cast)
        if (const std::string why = headless_cast::finish(); !why.empty()) return fail(why, false);
    return 0;
}
