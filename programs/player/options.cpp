// The options of `gobbla` and of the web page, and gobbla's help text.
#include "programs/player/options.h"

#include <charconv>
#include <string_view>

#include "host/text/shown.h"

namespace programs::player {

namespace {

bool set(const char* variable) { return variable && variable[0] != '\0'; }

std::string quoted(const std::string& argument) {
    return "'" + host::text::shownForMessage(argument) + "'";
}

Options failed(Options o, std::string message) {
    o.action = Options::Action::error;
    o.error = "gobbla: " + std::move(message);
    return o;
}

}  // namespace

bool isWindowsHelp(const std::string& arg) {
    if (arg == "/?" || arg == "-?") return true;
    if (arg.size() != 5 || arg[0] != '/') return false;
    for (std::size_t i = 1; i < 5; ++i)
        if ((arg[i] | 0x20) != "/help"[i]) return false;
    return true;
}

Options parseOptions(const std::vector<std::string>& args, const Environment& env, System system) {
    Options o;
    o.noState = set(env.noState);
    o.noColor = set(env.noColor);
    o.noResize = set(env.noResize);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || (system == System::windows && isWindowsHelp(a))) {
            o.action = Options::Action::help;
            return o;
        }
        if (a == "--version") {
            o.action = Options::Action::version;
            return o;
        }
        if (a == "--no-state") {
            o.noState = true;
            continue;
        }
        if (a == "--mute") {
            o.mute = true;
            continue;
        }
        if (a == "--no-resize") {
            o.noResize = true;
            continue;
        }
        // --record FILE, --record=FILE; the next word is the file whatever
        // it looks like, as for any option that takes a value.
        const std::string name = a.substr(0, a.find('='));
        if (name == "--record" || name == "--replay") {
            std::string file;
            if (name.size() < a.size()) {
                file = a.substr(name.size() + 1);
            } else if (i + 1 < args.size()) {
                file = args[++i];
            }
            if (file.empty()) return failed(o, name + " needs a file name");
            const bool record = name == "--record";
            if (record ? o.replay.has_value() : o.record.has_value())
                return failed(o, "--record and --replay cannot be used together");
            (record ? o.record : o.replay) = file;
            continue;
        }
        if (!a.empty() && a[0] == '-') return failed(o, "unknown option " + quoted(a));
        return failed(o, "unexpected argument " + quoted(a));
    }
    return o;
}

PageOptions parsePageOptions(const std::vector<std::string>& args) {
    PageOptions o;
    const auto refused = [&o](std::string why) {
        o.error = std::move(why);
        return o;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--keys" && arg != "--hold") return refused("unknown argument " + quoted(arg));
        if (i + 1 >= args.size()) return refused(arg + " needs a value");
        const std::string_view value = args[++i];
        if (arg == "--keys") {
            std::vector<host::script::KeyEvent> events;
            host::script::KeyScriptReader reader(events);
            if (!reader.feed(value) || !reader.finish())
                return refused("the key script in the address, " + reader.error());
            if (!reader.warning().empty()) o.warning = "the key script in the address, " + reader.warning();
            o.keys = std::move(events);
            continue;
        }
        for (std::size_t at = 0; at <= value.size();) {
            std::size_t end = value.find(',', at);
            if (end == std::string_view::npos) end = value.size();
            const std::string_view word = value.substr(at, end - at);
            std::uint64_t t = 0;
            const auto [last, ec] = std::from_chars(word.data(), word.data() + word.size(), t);
            if (word.empty() || ec != std::errc() || last != word.data() + word.size() ||
                t > host::script::kMostKeyTime)
                return refused("--hold takes game times in milliseconds, not " + quoted(std::string(word)));
            o.hold.push_back(t);
            at = end + 1;
        }
    }
    if (!o.hold.empty() && !o.keys) return refused("--hold needs --keys");
    return o;
}

std::string helpText(System system) {
    const bool windows = system == System::windows;
    // Growing the terminal is the terminal's alone: the console sizes itself.
    const std::string common = windows ? "[--no-state] [--mute]" : "[--no-state] [--mute] [--no-resize]";
    std::string h = "Usage: gobbla " + common + "\n"
                    "       gobbla " + common + " --record FILE | --replay FILE\n"
                    "       gobbla --help | --version\n";
    if (windows) h += "       gobbla /?\n";
    h += "\n";
    h += windows ? "Gobbla is a maze-chase arcade game for the Windows console. Steer the\n"
                   "yellow smiley through the maze and eat all its dots while four ghosts roam\n"
                   "it; for a while after a power pellet, a ghost that meets you is sent home\n"
                   "instead of costing a life. Three lives, 255 levels.\n"
                 : "Gobbla is a maze-chase arcade game for the text terminal. Steer the yellow\n"
                   "smiley through the maze and eat all its dots while four ghosts roam it;\n"
                   "for a while after a power pellet, a ghost that meets you is sent home\n"
                   "instead of costing a life. Three lives, 255 levels.\n";
    h += "\n"
         "Keys:\n"
         "  arrow keys (or capital H, K, M, P)  steer up, left, right, down\n"
         "  any key                             leave the title screen\n"
         "  Ctrl-C                              leave the game\n";
    if (!windows)
        h += "  Ctrl-Z                              pause; `fg` in the shell goes on (with\n"
             "                                      no shell to go back to, any key)\n";
    h += "\n";
    h += windows ? "The console needs 50 columns by 25 rows for the title and 30 by 31 for a\n"
                   "level; while it cannot show that many, a notice says so until a larger\n"
                   "window or a smaller font makes room. When the game ends, the console is\n"
                   "given back as it was: title, colours, size, position and cursor.\n"
                   "Sound plays through the system's Beep.\n"
                   "\n"
                   "When the game ends, it prints the score and the best score so far, kept in\n"
                   "%LOCALAPPDATA%\\Gobbla\\best-score. A new best's keys are kept beside it, in\n"
                   "best-game.keys, to send to a hall of fame.\n"
                 : "The terminal needs 50 columns by 25 rows for the title and 30 by 31 for a\n"
                   "level; a smaller one is asked to grow, or a notice says so until enlarged.\n"
                   "Sound plays through ALSA's default device; without one the game is silent.\n"
                   "\n"
                   "When the game ends, it prints the score and the best score so far, kept in\n"
                   "$XDG_STATE_HOME/gobbla/best-score (else ~/.local/state/gobbla/best-score).\n"
                   "A new best's keys are kept beside it, in best-game.keys, to send to a hall\n"
                   "of fame.\n";
    h += "\n"
         "Options:\n"
         "  --no-state  neither read nor write the best-score file (nor the best game's)\n"
         "              (as does a non-empty GOBBLA_NO_STATE in the environment)\n"
         "  --mute      play no sound; the game keeps its pace\n";
    if (!windows)
        h += "  --no-resize never ask the terminal to grow\n"
             "              (as does a non-empty GOBBLA_NO_RESIZE in the environment)\n";
    h += "  --record FILE  play, and write the game's keys to FILE as a key script\n"
         "  --replay FILE  play the key script FILE in real time, the keyboard ignored\n"
         "                 (and keep no best score: it was earned when recorded)\n"
         "  -h, --help  print this help and exit";
    h += windows ? " (as do /?, -? and /help)\n" : "\n";
    h += "  --version   print the version and exit\n";
    if (!windows)
        h += "\n"
             "A non-empty NO_COLOR in the environment draws the game without colours.\n";
    h += windows ? "\n"
                   "Exit status: 0 when the game ends; 1 when standard input or output is not\n"
                   "a console; 2 for a bad option, a key script that gobbla-headless would\n"
                   "refuse or a recording that cannot be written; 130 after Ctrl-C, 149 after\n"
                   "Ctrl-Break, 129 when the console window is closed, 143 when Windows logs\n"
                   "off or shuts down.\n"
                 : "\n"
                   "Exit status: 0 when the game ends; 1 when standard input or output is not\n"
                   "a terminal or the terminal cannot be used; 2 for a bad option, a key script\n"
                   "that gobbla-headless would refuse or a recording that cannot be written;\n"
                   "128 plus the signal's number when a signal ends it (130 after Ctrl-C).\n";
    return h;
}

std::string versionText() { return std::string("gobbla ") + GOBBLA_VERSION + "\n"; }

}  // namespace programs::player
