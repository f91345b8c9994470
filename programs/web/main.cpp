// The page's program: the game on the browser host, and the best score in
// the page's local storage. The page script (web/page.js) starts it, with
// arguments from the page's address only for tests and demos (--keys, a key
// script to replay, and --hold, the game times to stop it at:
// programs/player/options.h). They are read from Module.page.arguments with
// their lengths, not through main's argv: a key script may hold a NUL,
// which the script's reader refuses as the runner's does.
//
// What it tells the page goes to the page script's Module.page: best(M) at
// the start, ended(line, warning, replayed, game) at the end (the player's
// score line, the same as gobbla's, why the best score was not kept, or "",
// and for a game played here {score: N, recording: TEXT}, the game's key
// script with its end mark as `gobbla --record` writes it, else null: a
// replay, or a game whose keys outgrew what is kept in memory),
// endOfRecording() when a replay's keys are used up, refused(why) for bad
// arguments, warned(why) for a key script whose cut-short last line is left
// out, hold(t). The rest is the player's program (programs/player/player.h).
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/console_device.h"
#include "game/gobbla.h"
#include "host/demo/demo_hosts.h"
#include "host/script/key_script.h"
#include "host/script/scripted_keys.h"
#include "host/web/web_host.h"
#include "programs/player/best_score.h"
#include "programs/player/player.h"

namespace {

namespace pl = programs::player;

// ---- The page's side ----------------------------------------------------------

EM_JS(void, pageRefused, (const char* why), { Module.page.refused(UTF8ToString(why)); });
EM_JS(void, pageBest, (int best), { Module.page.best(best); });
EM_JS(void, pageEnded, (const char* line, const char* warning, int replayed, int score, const char* recording), {
    const game = recording ? {score: score, recording: UTF8ToString(recording)} : null;
    Module.page.ended(UTF8ToString(line), UTF8ToString(warning), replayed != 0, game);
});
EM_JS(void, pageEndOfRecording, (), { Module.page.endOfRecording(); });
EM_JS(void, pageWarned, (const char* why), { Module.page.warned(UTF8ToString(why)); });

// The page's arguments: how many, and argument i's length in UTF-8 bytes,
// kept encoded for pageArgument, which copies at most capacity of them.
EM_JS(int, pageArgumentCount, (), { return Module.page.arguments.length; });
EM_JS(double, pageArgumentSize, (int i), {
    Module.page.argumentBytes = new TextEncoder().encode(Module.page.arguments[i]);
    return Module.page.argumentBytes.length;
});
EM_JS(void, pageArgument, (char* buffer, int capacity), {
    HEAPU8.set(Module.page.argumentBytes.subarray(0, capacity), buffer);
    Module.page.argumentBytes = null;
});
EM_ASYNC_JS(void, pageHold, (double t), { await Module.page.hold(t); });

// The best score as local storage holds it, copied into buffer: its length
// in bytes, or -1 when there is none (or storage cannot be read).
EM_JS(int, storedBest, (char* buffer, int capacity), {
    let value = null;
    try {
        value = localStorage.getItem("gobbla.best-score");
    } catch (e) {
    }
    if (value === null) return -1;
    const length = lengthBytesUTF8(value);
    if (length < capacity) stringToUTF8(value, buffer, capacity);
    return length;
});

// False when storage refuses (full, or switched off).
EM_JS(int, storeBest, (int score), {
    try {
        localStorage.setItem("gobbla.best-score", String(score));
        return 1;
    } catch (e) {
        return 0;
    }
});

// The best score in the page's local storage, read as the file is: anything
// but a score is none. One page writes at a time: nothing to take.
class LocalStorage final : public pl::best_score::Store {
public:
    std::string take() override { return {}; }
    std::optional<int> read() override {
        char buffer[64];
        const int n = storedBest(buffer, sizeof buffer);
        if (n < 0 || n >= static_cast<int>(sizeof buffer)) return std::nullopt;
        return pl::best_score::parse(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    std::string write(int score) override {
        return storeBest(score) != 0 ? std::string() : "the browser keeps no local storage here";
    }
};

// In front of a replay: the game stops at the first pause that starts at or
// after each of the given game times, until the page lets it go on. The
// terminal then shows what the runner's frame at that pause shows.
class Holding final : public device::Host {
public:
    Holding(host::demo::ReplayHost& replay, std::vector<std::uint64_t> at) : replay_(replay), at_(std::move(at)) {}

    void present(const device::ConsoleModel& device) override { replay_.present(device); }
    bool keyWaiting() override { return replay_.keyWaiting(); }
    int readKey(bool echoed) override { return replay_.readKey(echoed); }
    void tone(unsigned long hz, unsigned long ms) override { replay_.tone(hz, ms); }

    void pause(unsigned long ms) override {
        const std::uint64_t now = replay_.now();
        bool due = false;
        while (next_ < at_.size() && at_[next_] <= now) {
            due = true;
            ++next_;
        }
        if (due) pageHold(static_cast<double>(now));
        replay_.pause(ms);
    }

private:
    host::demo::ReplayHost& replay_;
    std::vector<std::uint64_t> at_;
    std::size_t next_ = 0;
};

// The page's arguments, each whole, NULs and all. One longer than any key
// script may be is cut one byte past that length, where the script's reader
// refuses it with its own words: the heap holds no more than that of it.
std::vector<std::string> pageArguments() {
    constexpr double kMost = static_cast<double>(host::script::kMostScriptBytes) + 1;
    std::vector<std::string> args(static_cast<std::size_t>(pageArgumentCount()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        const double size = std::min(pageArgumentSize(static_cast<int>(i)), kMost);
        args[i].resize(static_cast<std::size_t>(size));
        pageArgument(args[i].data(), static_cast<int>(args[i].size()));
    }
    return args;
}

}  // namespace

int main() {
    pl::PageOptions options = pl::parsePageOptions(pageArguments());
    if (!options.error.empty()) {
        pageRefused(options.error.c_str());
        return 2;
    }
    if (!options.warning.empty()) pageWarned(options.warning.c_str());

    host::web::WebHost web;
    pl::Player player(game::main, game::highscore);
    player.keepBestScoreIn(std::make_unique<LocalStorage>());
    const bool replayed = options.keys.has_value();
    if (replayed) player.replay(host::script::ScriptedKeys(std::move(*options.keys)));
    if (player.keepsBestScore()) pageBest(player.bestScore().value_or(-1));

    device::Host* host = &player.front(web, [] { pageEndOfRecording(); });
    std::optional<Holding> holding;
    if (!options.hold.empty()) host = &holding.emplace(*player.replayHost(), std::move(options.hold));
    device::attach(host);
    // The page keeps the last frame: the game's end is its last present.
    const int code = player.play([] { device::present(); });
    const pl::Report& report = player.finish();
    pageEnded(report.line.c_str(), report.warning.c_str(), replayed, report.score,
              report.game ? report.game->c_str() : nullptr);
    return code;
}
