#include "programs/gobbla/demo.h"

#include <cstdio>

#include "host/demo/demo_hosts.h"
#include "host/script/key_script_file.h"

namespace programs::gobbla {

std::string takeDemoOptions(std::vector<std::string>& args, DemoOptions& demo) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.erase(eq);
        }
        if (arg != "--record" && arg != "--replay") {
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
    bool recording = false;
    std::optional<host::script::ScriptedKeys> keys;
    std::unique_ptr<device::Host> front;
};

Demo::Demo() : parts_(std::make_unique<Parts>()) {}
Demo::~Demo() = default;

std::string Demo::openRecording(const DemoOptions& options) {
    if (!options.record) return {};
    const std::string why =
        parts_->writer.open(*options.record, host::script::keyScriptHeader("gobbla", GOBBLA_VERSION));
    if (!why.empty()) return "cannot write the recording '" + *options.record + "': " + why;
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

bool Demo::recordingFailed() const { return parts_->recording && parts_->writer.failed(); }

device::Host* Demo::front(device::Host& inner, std::function<void()> atEnd) {
    if (parts_->recording)
        parts_->front = std::make_unique<host::demo::RecordingHost>(inner, parts_->writer);
    else if (parts_->keys)
        parts_->front = std::make_unique<host::demo::ReplayHost>(inner, std::move(*parts_->keys),
                                                                     std::move(atEnd));
    return parts_->front.get();
}

}  // namespace programs::gobbla
