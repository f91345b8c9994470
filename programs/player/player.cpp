// The player's program, between the platform's main and the game.
#include "programs/player/player.h"

#include <exception>

#include "host/script/standard_streams.h"

namespace programs::player {

void sayAsBytes(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

Player::Player(int (*entry)(), const int& score, Say say) : entry_(entry), score_(score), say_(say) {}

Player::~Player() = default;

std::optional<int> Player::begin(const std::vector<std::string>& args, const Environment& env) {
    // Before any file is opened, the replay's above all.
    host::script::keepStandardDescriptors();
    // --help and --version work anywhere and leave the console alone.
    options_ = parseOptions(args, env);
    switch (options_.action) {
        case Options::Action::help: say_(stdout, helpText()); return 0;
        case Options::Action::version: say_(stdout, versionText()); return 0;
        case Options::Action::error: say_(stderr, options_.error + "\n" + kUsageHint + "\n"); return 2;
        case Options::Action::play: break;
    }
    // A replay's script is checked as the runner checks it, console or not.
    if (options_.replay) {
        std::string warning;
        if (const std::string bad = demo_.readReplay(*options_.replay, warning); !bad.empty()) {
            say_(stderr, "gobbla: " + bad + "\n");
            return 2;
        }
        // Said before the console is taken over, so it stays above the game.
        if (!warning.empty()) say_(stderr, "gobbla: " + warning + "\n");
        replaying_ = true;
    }
    return std::nullopt;
}

void Player::replay(host::script::ScriptedKeys keys) {
    demo_.replay(std::move(keys));
    replaying_ = true;
}

void Player::keepBestScoreIn(std::unique_ptr<best_score::Store> store) { store_ = std::move(store); }

// A replay's score was earned when the game was recorded.
bool Player::keepsBestScore() const { return store_ && !options_.noState && !replaying_; }

std::optional<int> Player::bestScore() { return keepsBestScore() ? store_->read() : std::nullopt; }

std::optional<int> Player::openRecording() {
    if (!options_.record) return std::nullopt;
    if (const std::string why = demo_.openRecording(*options_.record); !why.empty()) {
        say_(stderr, "gobbla: " + why + "\n");
        return 2;
    }
    return std::nullopt;
}

device::Host& Player::front(device::Host& inner, std::function<void()> atEnd) {
    if (keepsBestScore()) demo_.keepGame(kMostGameBytes);
    device::Host* front = demo_.front(inner, std::move(atEnd));
    return front ? *front : inner;
}

int Player::play(const std::function<void()>& giveBack) {
    int code = 0;
    try {
        code = demo_.play(entry_);
    } catch (const std::exception& e) {
        giveBack();
        say_(stderr, std::string("gobbla: ") + e.what() + "\n");
        return 1;
    }
    giveBack();
    return code;
}

const Report& Player::finish() {
    if (report_) return *report_;
    Report r;
    // The recording's end first: where the game was left.
    r.recording = demo_.finish();
    const int score = score_;
    r.score = score;
    if (const std::string* game = demo_.game(); game && keepsBestScore()) r.game = *game;
    std::optional<best_score::Recorded> recorded;
    if (keepsBestScore()) {
        // The game's recording, for a store that keeps the best game's: a
        // game never recorded (the console refused before it began) has
        // none to keep and none to miss.
        const std::optional<std::string> gamePath = store_->gamePath();
        std::optional<best_score::Game> game;
        if (gamePath && r.game) {
            game.emplace().keys = *r.game;
        } else if (gamePath && demo_.gameOutgrew()) {
            game.emplace().missing = "the game's keys outgrew " + std::to_string(kMostGameBytes >> 20) + " MiB";
        }
        recorded = best_score::record(*store_, score, game ? &*game : nullptr);
        if (recorded->gameKept) r.keys = best_score::gameLines(*gamePath, kThisSystem == System::windows);
        if (!recorded->gameError.empty()) r.keysWarning = "the best game's keys are not kept: " + recorded->gameError;
    }
    r.line = best_score::scoreLine(score, recorded);
    if (recorded && best_score::worthWarning(score, *recorded))
        r.warning = "the best score is not kept: " + recorded->error;
    return report_.emplace(std::move(r));
}

void Player::report() {
    if (reported_) return;
    reported_ = true;
    const Report& r = finish();
    say_(stdout, r.line + "\n");
    if (!r.keys.empty()) say_(stdout, r.keys + "\n");
    if (!r.warning.empty()) say_(stderr, "gobbla: " + r.warning + "\n");
    if (!r.keysWarning.empty()) say_(stderr, "gobbla: " + r.keysWarning + "\n");
    if (!r.recording.empty()) say_(stderr, "gobbla: " + r.recording + "\n");
}

}  // namespace programs::player
