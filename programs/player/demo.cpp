// The recording and the replay, in front of the platform's host.
#include "programs/player/demo.h"

#include "host/demo/demo_hosts.h"
#include "host/script/key_script_file.h"
#include "host/text/shown.h"

namespace programs::player {

struct Demo::Parts {
    host::script::KeyScriptWriter writer;
    std::string recordingName;  // as messages show it, quoted
    bool recording = false;      // --record's file is open
    bool keepingGame = false;    // the game is kept in memory too
    std::optional<host::script::ScriptedKeys> keys;
    std::unique_ptr<device::Host> front;
    host::demo::RecordingHost* recorder = nullptr;  // front, when recording
    host::demo::ReplayHost* replay = nullptr;       // front, when replaying
    bool returned = false;                          // the entry point returned
    bool finished = false;
};

Demo::Demo() : parts_(std::make_unique<Parts>()) {}
Demo::~Demo() = default;

std::string Demo::openRecording(const std::string& file) {
    parts_->recordingName = "'" + host::text::shownForMessage(file) + "'";
    const std::string why = parts_->writer.open(file);
    if (!why.empty()) return "cannot write the recording " + parts_->recordingName + ": " + why;
    parts_->recording = true;
    return {};
}

std::string Demo::readReplay(const std::string& file, std::string& warning) {
    // As the runner reads a script, with its messages.
    host::script::KeyScript script;
    if (std::string error = host::script::readKeyScriptFile(file, script, warning); !error.empty()) return error;
    parts_->keys.emplace(std::move(script));
    return {};
}

void Demo::replay(host::script::ScriptedKeys keys) { parts_->keys.emplace(std::move(keys)); }

void Demo::keepGame(std::size_t most) {
    parts_->writer.keepInMemory(most);
    parts_->keepingGame = true;
}

const std::string* Demo::game() const { return parts_->finished ? parts_->writer.kept() : nullptr; }

bool Demo::gameOutgrew() const { return parts_->writer.outgrew(); }

device::Host* Demo::front(device::Host& inner, std::function<void()> atEnd) {
    if (parts_->recording || (parts_->keepingGame && !parts_->keys)) {
        // Only now is the file changed: a game refused before it started
        // leaves it as it was.
        parts_->writer.begin(host::script::keyScriptHeader("gobbla", GOBBLA_VERSION));
        auto recorder = std::make_unique<host::demo::RecordingHost>(inner, parts_->writer);
        parts_->recorder = recorder.get();
        parts_->front = std::move(recorder);
    } else if (parts_->keys) {
        auto replay = std::make_unique<host::demo::ReplayHost>(inner, std::move(*parts_->keys), std::move(atEnd));
        parts_->replay = replay.get();
        parts_->front = std::move(replay);
    }
    return parts_->front.get();
}

host::demo::ReplayHost* Demo::replayHost() const { return parts_->replay; }

int Demo::play(int (*entry)()) {
    try {
        const int code = entry();
        parts_->returned = true;
        return code;
    } catch (const host::demo::ReplayEnded&) {
        return 0;
    }
}

std::string Demo::finish() {
    if (!parts_->recorder || parts_->finished) return {};
    parts_->finished = true;
    if (parts_->recorder->end(parts_->returned) || !parts_->recording) return {};
    const host::script::KeyScriptWriter& w = parts_->writer;
    return "the recording " + parts_->recordingName + " stops at " + std::to_string(w.stoppedAt().value_or(0)) +
           " ms of game time: " + w.failure();
}

}  // namespace programs::player
