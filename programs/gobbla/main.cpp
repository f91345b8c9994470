// `gobbla`: the game in a text terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "device/console_device.h"
#include "host/terminal/terminal_host.h"
#include "game/gobbla.h"
#include "programs/gobbla/best_score.h"
#include "programs/gobbla/demo.h"
#include "programs/gobbla/options.h"

namespace {

bool gKeepBestScore = true;
programs::gobbla::Demo* gDemo = nullptr;

// Called by the terminal host once the terminal is restored, at the end of
// the game and after Ctrl-C alike: the score stays on the terminal, which
// the alternate screen would otherwise take along.
void reportScore() {
    namespace bs = programs::gobbla::best_score;
    // The recording's end first: where the game was left.
    const std::string recording = gDemo ? gDemo->finish() : std::string();
    const int score = game::highscore;
    std::optional<bs::Recorded> recorded;
    if (gKeepBestScore)
        if (const auto folder = bs::folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")))
            recorded = bs::record(*folder, score);
    const std::string line = bs::scoreLine(score, recorded) + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (recorded && bs::worthWarning(score, *recorded))
        std::fprintf(stderr, "gobbla: the best score is not kept: %s\n", recorded->error.c_str());
    if (!recording.empty()) std::fprintf(stderr, "gobbla: %s\n", recording.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    programs::gobbla::keepStandardDescriptors();
    // The command line first: --help and --version work anywhere and leave
    // the terminal alone.
    const programs::gobbla::Options options = programs::gobbla::parseOptions(
        std::vector<std::string>(argv + 1, argv + argc),
        programs::gobbla::Environment{std::getenv("GOBBLA_NO_STATE"), std::getenv("NO_COLOR")});
    switch (options.action) {
        case programs::gobbla::Options::Action::help:
            std::fputs(programs::gobbla::helpText().c_str(), stdout);
            return 0;
        case programs::gobbla::Options::Action::version:
            std::fputs(programs::gobbla::versionText().c_str(), stdout);
            return 0;
        case programs::gobbla::Options::Action::error:
            std::fprintf(stderr, "%s\n%s\n", options.error.c_str(), programs::gobbla::kUsageHint);
            return 2;
        case programs::gobbla::Options::Action::play:
            break;
    }
    const programs::gobbla::DemoOptions demoOptions{options.record, options.replay};
    // A replay's script is checked as the runner checks it, terminal or not.
    programs::gobbla::Demo demo;
    gDemo = &demo;
    if (const std::string bad = demo.readReplay(demoOptions); !bad.empty()) {
        std::fprintf(stderr, "gobbla: %s\n", bad.c_str());
        return 2;
    }
    // A replay's score was earned when the game was recorded.
    gKeepBestScore = !options.noState && !demoOptions.replay;

    // Before anything else, so that a pipe or a file is left untouched.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("gobbla: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    if (const std::string why = demo.openRecording(demoOptions); !why.empty()) {
        std::fprintf(stderr, "gobbla: %s\n", why.c_str());
        return 2;
    }
    host::terminal::TerminalHost host;
    host.setAfterFinish(reportScore);
    // --mute: every tone a silent wait of its length. NO_COLOR
    // (no-color.org), set and not empty: the look of a terminal without
    // colours.
    host.setMuted(options.mute);
    host.setMonochrome(options.noColor);
    if (const std::string why = host.start(STDIN_FILENO, STDOUT_FILENO); !why.empty()) {
        std::fprintf(stderr, "gobbla: %s\n", why.c_str());
        return 1;
    }
    device::Host* front = demo.front(host, [&] { host.setStatusLine(programs::gobbla::kEndOfRecording); });
    device::attach(front ? front : &host);
    int code = 0;
    try {
        code = demo.play(game::main);
    } catch (const std::exception& e) {
        host.finish();
        std::fprintf(stderr, "gobbla: %s\n", e.what());
        return 1;
    }
    host.finish();
    return code;
}
