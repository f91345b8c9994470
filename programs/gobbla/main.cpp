// `gobbla`: the game in a text terminal. What is not the terminal's is the
// player's program (programs/player/player.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/console_device.h"
#include "game/gobbla.h"
#include "host/terminal/terminal_host.h"
#include "programs/player/best_score_file.h"
#include "programs/player/player.h"

namespace {

namespace pl = programs::player;

pl::Player* gPlayer = nullptr;

// Called by the terminal host once the terminal is restored, at the end of
// the game and after Ctrl-C alike: the score stays on the terminal, which
// the alternate screen would otherwise take along.
void report() { gPlayer->report(); }

}  // namespace

int main(int argc, char** argv) {
    pl::Player player(game::main, game::highscore);
    gPlayer = &player;
    if (const auto done = player.begin(std::vector<std::string>(argv + 1, argv + argc),
                                       pl::Environment{std::getenv("GOBBLA_NO_STATE"), std::getenv("NO_COLOR"),
                                                       std::getenv("GOBBLA_NO_RESIZE")}))
        return *done;
    player.keepBestScoreIn(
        pl::best_score::fileStore(pl::best_score::folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))));

    // Before anything else, so that a pipe or a file is left untouched.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("gobbla: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    if (const auto failed = player.openRecording()) return *failed;
    host::terminal::TerminalHost host;
    host.setAfterFinish(report);
    // --mute: every tone a silent wait of its length. NO_COLOR
    // (no-color.org), set and not empty: the look of a terminal without
    // colours.
    host.setMuted(player.options().mute);
    host.setMonochrome(player.options().noColor);
    // --no-resize or GOBBLA_NO_RESIZE: the terminal keeps its size, a
    // smaller one shows the notice.
    host.setGrow(!player.options().noResize);
    if (const std::string why = host.start(STDIN_FILENO, STDOUT_FILENO); !why.empty()) {
        std::fprintf(stderr, "gobbla: %s\n", why.c_str());
        return 1;
    }
    device::attach(&player.front(host, [&] { host.setStatusLine(pl::kEndOfRecording); }));
    const int status = player.play([&] { host.finish(); });
    // A terminal that closes with the game keeps the score until a key.
    host.keepScoreUntilKey();
    return status;
}
