#include "programs/headless/options.h"

#include <charconv>
#include <climits>
#include <string_view>

#include "host/text/shown.h"

namespace programs::headless {

const char* const kUsage =
    "usage: gobbla-headless [--keys FILE] [--frames all|end|none] [--set NAME=VALUE]... "
    "[--max-ms N] [--cast FILE]\n"
    "       gobbla-headless --help | --version\n"
    "  --keys FILE    key script (default: standard input), one line per moment:\n"
    "                 TIME TOKEN...  (TIME in virtual ms; TOKEN a byte, 0x hex, or\n"
    "                 up, down, left, right, enter, esc, space)\n"
    "  --frames WHICH all frames (default), only the last one, or none\n"
    "  --set NAME=VALUE  initial value of levelcount (0-255), livescount (0 or more)\n"
    "                 or highscore (0-2000000000)\n"
    "  --max-ms N     end the run once a pause or tone carries the clock past N\n"
    "  --cast FILE    also write the run to FILE as an asciicast v2 recording\n"
    "  --help, --version  print this help or the version and exit\n"
    "Exit status: 0 when the run was recorded, 1 when the records could not be\n"
    "written, 2 when the arguments or the key script were bad or the cast could\n"
    "not be written.\n";

namespace {

// The values that keep the game within its own rules: the level stays
// within 1 to 256, and a whole game's points (at most 256 levels of 2240)
// cannot overflow the score.
struct Setting {
    const char* name;
    Variable variable;
    int most;
};
// At the top highscore, 2000000000 + 256 * 2240 = 2000573440, which still fits a 32-bit int
// (2147483647).
const Setting kSettings[] = {
    {"levelcount", Variable::levelcount, 255},
    {"livescount", Variable::livescount, INT_MAX},
    {"highscore", Variable::highscore, 2000000000},
};

template <typename T>
bool parseNumber(std::string_view text, T& value) {
    // For a signed T from_chars would accept a leading minus, so the first character must be a
    // digit. The empty test comes first because text[0] needs a character.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12ms" stops at the m and fails. A number too large for T is
    // reported through ec.
    return ec == std::errc() && end == text.data() + text.size();
}

// /?, -? or /help in any case, as gobbla.exe takes them.
bool isWindowsHelp(std::string_view arg) {
    if (arg == "/?" || arg == "-?") return true;
    if (arg.size() != 5 || arg[0] != '/') return false;
    for (std::size_t i = 1; i < 5; ++i)
        if ((arg[i] | 0x20) != "/help"[i]) return false;
    return true;
}

std::string shown(std::string_view text) { return "'" + host::text::shownForMessage(text) + "'"; }

}  // namespace

int mostFor(Variable v) {
    for (const Setting& s : kSettings)
        if (s.variable == v) return s.most;
    return 0;
}

std::string parseOptions(int argc, const char* const* argv, Options& o, bool windowsHelpWords) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.erase(eq);
            }
        }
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
                o.frames = host::headless::Frames::all;
            else if (v == "end")
                o.frames = host::headless::Frames::end;
            else if (v == "none")
                o.frames = host::headless::Frames::none;
            else
                return "--frames takes all, end or none, not " + shown(v);
        } else if (arg == "--max-ms") {
            std::uint64_t n = 0;
            if (!value(v)) return "--max-ms needs a number of milliseconds";
            if (!parseNumber(v, n)) return "--max-ms takes whole milliseconds, 0 or more, not " + shown(v);
            o.maxMs = n;
        } else if (arg == "--set") {
            if (!value(v)) return "--set needs NAME=VALUE";
            const auto eq = v.find('=');
            if (eq == std::string::npos) return "--set takes NAME=VALUE, not " + shown(v);
            const std::string name = v.substr(0, eq);
            const std::string number = v.substr(eq + 1);
            const Setting* s = nullptr;
            for (const Setting& candidate : kSettings)
                if (name == candidate.name) s = &candidate;
            if (!s) return "--set: unknown name " + shown(name) + " (levelcount, livescount or highscore)";
            int n = 0;
            if (!parseNumber(number, n) || n > s->most)
                return "--set " + name + ": " + shown(number) + " is not a whole number from 0 to " +
                       std::to_string(s->most);
            o.settings.emplace_back(s->variable, n);
        } else if (arg == "--cast") {
            if (!value(v) || v.empty()) return "--cast needs a file name";
            o.cast = v;
        } else if (arg == "--help" || arg == "-h" || (windowsHelpWords && isWindowsHelp(argv[i]))) {
            o.help = true;
            return "";
        } else if (arg == "--version") {
            o.version = true;
            return "";
        } else {
            return "unknown argument " + shown(argv[i]);
        }
    }
    return "";
}

}  // namespace programs::headless
