// `gobbla`: the game in a text terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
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

// Called by the terminal host once the terminal is restored, at the end of
// the game and after Ctrl-C alike: the score stays on the terminal, which
// the alternate screen would otherwise take along.
void reportScore() {
    const int score = game::highscore;
    std::string line = "Gobbla: score " + std::to_string(score);
    std::string error;
    if (gKeepBestScore) {
        if (const auto folder =
                programs::gobbla::best_score::folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))) {
            const programs::gobbla::best_score::Recorded r = programs::gobbla::best_score::record(*folder, score);
            line += ", best " + std::to_string(r.best);
            error = r.error;
        }
    }
    line += "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (!error.empty()) std::fprintf(stderr, "gobbla: the best score is not kept: %s\n", error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The command line first: --help and --version work anywhere and leave
    // the terminal alone.
    std::vector<std::string> args(argv + 1, argv + argc);
    programs::gobbla::DemoOptions demoOptions;
    const std::string demoError = programs::gobbla::takeDemoOptions(args, demoOptions);
    const programs::gobbla::Options options = programs::gobbla::parseOptions(args);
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
    if (!demoError.empty()) {
        std::fprintf(stderr, "gobbla: %s\n%s\n", demoError.c_str(), programs::gobbla::kUsageHint);
        return 2;
    }
    // A replay's script is checked as the runner checks it, terminal or not.
    programs::gobbla::Demo demo;
    if (const std::string bad = demo.readReplay(demoOptions); !bad.empty()) {
        std::fprintf(stderr, "gobbla: %s\n", bad.c_str());
        return 2;
    }
    // A replay's score was earned when the game was recorded.
    gKeepBestScore = !options.noState && !demoOptions.replay &&
                     !programs::gobbla::best_score::disabledByEnvironment(std::getenv("GOBBLA_NO_STATE"));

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
    // NO_COLOR (no-color.org): set and not empty, the look of a terminal
    // without colours.
    const char* noColour = std::getenv("NO_COLOR");
    host.setMonochrome(noColour != nullptr && *noColour != '\0');
    if (const std::string why = host.start(STDIN_FILENO, STDOUT_FILENO); !why.empty()) {
        std::fprintf(stderr, "gobbla: %s\n", why.c_str());
        return 1;
    }
    device::Host* front = demo.front(host, [&] { host.setStatusLine(programs::gobbla::kEndOfRecording); });
    device::attach(front ? front : &host);
    int code = 0;
    try {
        code = game::main();
    } catch (const std::exception& e) {
        host.finish();
        std::fprintf(stderr, "gobbla: %s\n", e.what());
        return 1;
    }
    host.finish();
    if (demo.recordingFailed())
        std::fprintf(stderr, "gobbla: the recording '%s' stops early: a line could not be written\n",
                     demoOptions.record->c_str());
    return code;
}
