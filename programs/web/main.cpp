// The page's program: the game on the browser host, and the best score in
// the page's local storage. The page script (web/page.js) starts it, with
// arguments from the page's address only for tests and demos:
//
//   --keys SCRIPT   a key script (the runner's format, as text), replayed as
//                   `gobbla --replay` replays one: the keyboard plays no part
//   --hold T,T...   with --keys: the game stops at the first pause that
//                   starts at or after each game time T, until the page lets
//                   it go on (a test reads the terminal meanwhile)
//
// What it tells the page goes to the page script's Module.page: best(M) at
// the start, ended(N, M, kept) at the end, endOfRecording() when a replay's
// keys are used up, refused(why) for bad arguments, hold(t).
#include <emscripten.h>

#include <charconv>
#include <cstdint>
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
#include "host/text/shown.h"
#include "host/web/web_host.h"
#include "programs/gobbla/best_score.h"

namespace {

// ---- The page's side ----------------------------------------------------------

EM_JS(void, pageRefused, (const char* why), { Module.page.refused(UTF8ToString(why)); });
EM_JS(void, pageBest, (int best), { Module.page.best(best); });
EM_JS(void, pageEnded, (int score, int best, int kept), { Module.page.ended(score, best, kept != 0); });
EM_JS(void, pageEndOfRecording, (), { Module.page.endOfRecording(); });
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

// ---- The best score, by the rules of the terminal's file -------------------

// What storage holds, read as the file is: anything but a score is none.
std::optional<int> readBest() {
    char buffer[64];
    const int n = storedBest(buffer, sizeof buffer);
    if (n < 0 || n >= static_cast<int>(sizeof buffer)) return std::nullopt;
    return programs::gobbla::best_score::parse(std::string_view(buffer, static_cast<std::size_t>(n)));
}

struct Best {
    int best;
    bool kept;  // storage holds best
};

// The higher of the two wins; storage is written only when this game's beats it.
Best recordBest(int score) {
    const std::optional<int> before = readBest();
    if (before && *before >= score) return {*before, true};
    return {score, score >= 0 && storeBest(score) != 0};
}

// ---- Arguments -------------------------------------------------------------

struct Options {
    std::optional<std::vector<host::script::KeyEvent>> keys;
    std::vector<std::uint64_t> hold;
};

// Returns "" or why the arguments are refused.
std::string parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--keys" && arg != "--hold") return "unknown argument '" + host::text::shownForMessage(arg) + "'";
        if (i + 1 >= argc) return std::string(arg) + " needs a value";
        const std::string_view value = argv[++i];
        if (arg == "--keys") {
            std::vector<host::script::KeyEvent> events;
            host::script::KeyScriptReader reader(events);
            if (!reader.feed(value) || !reader.finish()) return "the key script in the address, " + reader.error();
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
                return "--hold takes game times in milliseconds, not '" + host::text::shownForMessage(word) + "'";
            o.hold.push_back(t);
            at = end + 1;
        }
    }
    if (!o.hold.empty() && !o.keys) return "--hold needs --keys";
    return {};
}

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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::string why = parse(argc, argv, options); !why.empty()) {
        pageRefused(why.c_str());
        return 2;
    }

    host::web::WebHost web;
    std::optional<host::demo::ReplayHost> replay;
    std::optional<Holding> holding;
    device::Host* host = &web;
    if (options.keys) {
        replay.emplace(web, host::script::ScriptedKeys(std::move(*options.keys)), [] { pageEndOfRecording(); });
        host = &*replay;
        if (!options.hold.empty()) host = &holding.emplace(*replay, std::move(options.hold));
    }
    // A replay's score was earned when the game was recorded.
    const bool keepBest = !replay;
    if (keepBest) pageBest(readBest().value_or(-1));

    device::attach(host);
    const int code = game::main();
    device::present();

    const int score = game::highscore;
    if (keepBest) {
        const Best b = recordBest(score);
        pageEnded(score, b.best, b.kept);
    } else {
        pageEnded(score, -1, false);
    }
    return code;
}
