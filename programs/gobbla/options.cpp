// The options of `gobbla` and its help text.
#include "programs/gobbla/options.h"

namespace programs::gobbla {

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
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
        o.action = Options::Action::error;
        if (!a.empty() && a[0] == '-')
            o.error = "gobbla: unknown option '" + a + "'";
        else
            o.error = "gobbla: unexpected argument '" + a + "'";
        return o;
    }
    return o;
}

std::string helpText() {
    return "Usage: gobbla [--no-state]\n"
           "       gobbla [--no-state] --record FILE | --replay FILE\n"
           "       gobbla --help | --version\n"
           "\n"
           "Gobbla is a maze-chase arcade game for the text terminal. Steer the yellow\n"
           "smiley through the maze and eat all its dots while four ghosts roam it;\n"
           "for a while after a power pellet, a ghost that meets you is sent home\n"
           "instead of costing a life. Three lives, 255 levels.\n"
           "\n"
           "Keys:\n"
           "  arrow keys (or capital H, K, M, P)  steer up, left, right, down\n"
           "  any key                             leave the title screen\n"
           "  Ctrl-C                              leave the game\n"
           "\n"
           "The terminal needs 50 columns by 25 rows for the title and 30 by 31 for a\n"
           "level; while it is smaller, a notice says so until it is enlarged.\n"
           "Sound plays through ALSA's default device; without one the game is silent.\n"
           "\n"
           "When the game ends, it prints the score and the best score so far, kept in\n"
           "$XDG_STATE_HOME/gobbla/best-score (else ~/.local/state/gobbla/best-score).\n"
           "\n"
           "Options:\n"
           "  --no-state  neither read nor write the best-score file\n"
           "              (as does a non-empty GOBBLA_NO_STATE in the environment)\n"
           "  --record FILE  play, and write the game's keys to FILE as a key script\n"
           "  --replay FILE  play the key script FILE in real time, the keyboard ignored\n"
           "                 (and keep no best score: it was earned when recorded)\n"
           "  -h, --help  print this help and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "Exit status: 0 when the game ends; 1 when standard input or output is not\n"
           "a terminal or the terminal cannot be used; 2 for a bad option, a key script\n"
           "that gobbla-headless would refuse or a recording that cannot be written;\n"
           "128 plus the signal's number when a signal ends it (130 after Ctrl-C).\n";
}

// Carries its own newline, since main prints the text as it is.
std::string versionText() { return std::string("gobbla ") + GOBBLA_VERSION + "\n"; }

}  // namespace programs::gobbla
