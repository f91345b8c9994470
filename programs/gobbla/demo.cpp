/*
 * Splits the recording and replay options from the other arguments, then wraps the game's host in
 * one that records or replays keys. State passes between the calls through Parts: openRecording()
 * or readReplay() prepares a source, front() builds the matching wrapper from it, play() notes
 * whether the game returned, and finish() hands that note to the recorder. So the preparing calls
 * must come before front(), and front() before play(). With neither option, front() yields null
 * and the caller uses its own host.
 */
#include "programs/gobbla/demo.h"

#include <cstdio>

#include "host/demo/demo_hosts.h"
#include "host/script/key_script_file.h"

namespace programs::gobbla {

// Works on a copy, so args stays as it was when an error is returned, though demo may already be
// partly filled. When an option is repeated, the last value wins.
std::string takeDemoOptions(std::vector<std::string>& args, DemoOptions& demo) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> value;
        // Only the first '=' splits: "--record=a=b" gives the option "--record" and the value
        // "a=b".
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.erase(eq);
        }
        if (arg != "--record" && arg != "--replay") {
            // Pushes args[i], not arg, which has lost its "=value" by now.
            rest.push_back(args[i]);
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) return arg + " needs a file name";
            value = args[++i];
        }
        if (value->empty()) return arg + " needs a file name";
        (arg == "--record" ? demo.record : demo.replay) = *value;
    }
    if (demo.record && demo.replay) return "--record and --replay cannot be used together";
    args = std::move(rest);
    return {};
}

struct Demo::Parts {
    host::script::KeyScriptWriter writer;
    std::string recordingName;  // as messages show it, quoted
    bool recording = false;
    std::optional<host::script::ScriptedKeys> keys;
    std::unique_ptr<device::Host> front;
    // Not owning: it points into front, so it is valid only as long as front is.
    host::demo::RecordingHost* recorder = nullptr;  // front, when recording
    bool returned = false;                          // the entry point returned
    bool finished = false;
};

Demo::Demo() : parts_(std::make_unique<Parts>()) {}
Demo::~Demo() = default;

void keepStandardDescriptors() { host::script::keepStandardDescriptors(); }

std::string Demo::openRecording(const DemoOptions& options) {
    if (!options.record) return {};
    parts_->recordingName = "'" + host::script::shownForMessage(*options.record) + "'";
    const std::string why = parts_->writer.open(*options.record);
    if (!why.empty()) return "cannot write the recording " + parts_->recordingName + ": " + why;
    parts_->recording = true;
    return {};
}

std::string Demo::readReplay(const DemoOptions& options) {
    if (options.replay) {
        // As the runner reads a script, with its messages.
        host::script::KeyScript script;
        std::string warning;
        if (std::string error = host::script::readKeyScriptFile(*options.replay, script, warning); !error.empty())
            return error;
        // Said before the terminal is taken over, so it stays above the game.
        if (!warning.empty()) std::fprintf(stderr, "gobbla: %s\n", warning.c_str());
        parts_->keys.emplace(std::move(script));
    }
    return {};
}

device::Host* Demo::front(device::Host& inner, std::function<void()> atEnd) {
    // Without a successful openRecording() or readReplay() neither branch is taken and front stays
    // null.
    if (parts_->recording) {
        // Only now is the file changed: a game refused before it started
        // leaves it as it was.
        parts_->writer.begin(host::script::keyScriptHeader("gobbla", GOBBLA_VERSION));
        auto recorder = std::make_unique<host::demo::RecordingHost>(inner, parts_->writer);
        parts_->recorder = recorder.get();
        parts_->front = std::move(recorder);
    } else if (parts_->keys) {
        // The keys are moved out here, so a replay can be set up once only.
        parts_->front = std::make_unique<host::demo::ReplayHost>(inner, std::move(*parts_->keys), std::move(atEnd));
    }
    return parts_->front.get();
}

int Demo::play(int (*entry)()) {
    try {
        const int code = entry();
        parts_->returned = true;
        // Any other exception passes through to the caller with returned still false.
        return code;
    } catch (const host::demo::ReplayEnded&) {
        return 0;
    }
}

std::string Demo::finish() {
    // The recorder exists only after front(), so a recording opened but never begun gets no end
    // mark.
    if (!parts_->recorder || parts_->finished) return {};
    // Set before end() is tried, so a failure is reported once and not tried again.
    parts_->finished = true;
    if (parts_->recorder->end(parts_->returned)) return {};
    const host::script::KeyScriptWriter& w = parts_->writer;
    return "the recording " + parts_->recordingName + " stops at " + std::to_string(w.stoppedAt().value_or(0)) +
           " ms of game time: " + w.failure();
}

}  // namespace programs::gobbla
