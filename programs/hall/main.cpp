// gobbla-hall: the hall of fame's server (serve), and its client (submit).
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/hall/client.h"
#include "programs/hall/config.h"
#include "programs/hall/server.h"

namespace {

using programs::hall::HallConfig;

constexpr int kUsage = 2;

const char* const kHelp =
    "Usage: gobbla-hall serve [OPTION]...\n"
    "       gobbla-hall submit [--hall URL] --name NAME [--score N] FILE\n"
    "\n"
    "serve: the hall of fame's server, ranking only the games it replayed itself.\n"
    "  --listen ADDR:PORT     where to listen (default 127.0.0.1:8224; port 0: any free one)\n"
    "  --database FILE|URL    an SQLite file (default gobbla-hall.sqlite) or postgresql://...\n"
    "  --site DIR             serve the pages in DIR at /\n"
    "  --runner PATH          the gobbla-headless that replays (default: the one beside gobbla-hall)\n"
    "  --workers N            replays at once (default: one per core)\n"
    "  --queue N              games that may wait for a worker (default 32)\n"
    "  --verdict-wait S       the most a submission waits for its replay, in seconds (default 60)\n"
    "  --replay-wall MS       each replay's wall time, in milliseconds (default 20000)\n"
    "  --replay-cpu S         each replay's processor time, in seconds (default 15)\n"
    "  --replay-memory MIB    each replay's (and cast's) memory (default 512; 0: no limit)\n"
    "  --longest-game S       the longest game taken, by its end mark, in seconds (default 10800)\n"
    "  --cast-wall MS         each cast's making, in milliseconds (default 60000)\n"
    "  --most-body BYTES      a submission's largest body (default 2097152)\n"
    "  --submissions-per-minute N  per address (default 12; 0: no limit)\n"
    "  --requests-per-minute N     per address, every route (default 600; 0: no limit)\n"
    "  --addresses N          addresses the rate limits keep track of (default 10000)\n"
    "  --forwarded-for        behind a proxy: the client is X-Forwarded-For's last address\n"
    "  --allow-origin ORIGIN  pages of that site (https://host; *: any) may use the API\n"
    "  --drain S              the most a stop waits for what is in flight, in seconds (default 90)\n"
    "submit: send a recording (gobbla --record FILE) to a hall.\n"
    "  --hall URL             the hall (default http://127.0.0.1:8224)\n"
    "  --name NAME            the name it is ranked under\n"
    "  --score N              the score the game reached (the hall checks it)\n"
    "Exit status of submit: 0 in the hall (new or there already), 1 refused by the hall,\n"
    "2 not sent (bad options, an unreadable file, the hall not reached).\n"
    "Exit status of serve: 0 after SIGTERM or SIGINT, 1 when it cannot start, 2 bad options.\n"
    "docs/hall.md says more.\n";

int usage(const std::string& why) {
    std::fprintf(stderr, "gobbla-hall: %s\nTry 'gobbla-hall --help'.\n", why.c_str());
    return kUsage;
}

std::optional<long long> number(std::string_view text, long long least, long long most) {
    long long n = 0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || at != text.data() + text.size() || n < least || n > most) return std::nullopt;
    return n;
}

// The runner beside this program, as the build and an install put them.
std::string runnerBeside() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("gobbla-headless") : (self.parent_path() / "gobbla-headless").string();
}

bool listenAt(const std::string& text, HallConfig& config) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const auto port = number(std::string_view(text).substr(colon + 1), 0, 65535);
    if (host.empty() || !port) return false;
    config.host = host;
    config.port = static_cast<int>(*port);
    return true;
}

int serveCommand(const std::vector<std::string>& args) {
    HallConfig config;
    config.replay.runner = config.cast.runner = runnerBeside();
    constexpr long long kMost = 1LL << 40;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--forwarded-for") {
            config.forwardedFor = true;
            continue;
        }
        if (i + 1 >= args.size()) return usage("'" + a + "' wants a value, or is not an option of serve");
        const std::string& v = args[++i];
        auto whole = [&](long long least, long long most) { return number(v, least, most); };
        std::optional<long long> n;
        if (a == "--listen") {
            if (!listenAt(v, config)) return usage("--listen wants ADDR:PORT, not '" + v + "'");
            continue;
        } else if (a == "--database") {
            config.database = v;
            continue;
        } else if (a == "--allow-origin") {
            config.allowOrigin = v;
            continue;
        } else if (a == "--site") {
            config.site = v;
            continue;
        } else if (a == "--runner") {
            config.replay.runner = config.cast.runner = v;
            continue;
        } else if (a == "--workers" && (n = whole(1, 1024))) {
            config.workers = static_cast<std::size_t>(*n);
        } else if (a == "--queue" && (n = whole(0, 100000))) {
            config.queue = static_cast<std::size_t>(*n);
        } else if (a == "--verdict-wait" && (n = whole(1, 86400))) {
            config.verdictWait = std::chrono::seconds(*n);
        } else if (a == "--replay-wall" && (n = whole(1, kMost))) {
            config.replay.wall = std::chrono::milliseconds(*n);
        } else if (a == "--replay-cpu" && (n = whole(1, 86400))) {
            config.replay.cpuSeconds = static_cast<int>(*n);
        } else if (a == "--replay-memory" && (n = whole(0, 1 << 20))) {
            config.replay.memoryBytes = config.cast.memoryBytes = static_cast<std::size_t>(*n) << 20;
        } else if (a == "--longest-game" && (n = whole(1, kMost / 1000))) {
            config.replay.mostGameMs = *n * 1000;
        } else if (a == "--cast-wall" && (n = whole(1, kMost))) {
            config.cast.wall = std::chrono::milliseconds(*n);
        } else if (a == "--most-body" && (n = whole(1, kMost))) {
            config.mostBodyBytes = static_cast<std::size_t>(*n);
        } else if (a == "--submissions-per-minute" && (n = whole(0, 1 << 30))) {
            config.submissionsPerMinute = static_cast<int>(*n);
        } else if (a == "--requests-per-minute" && (n = whole(0, 1 << 30))) {
            config.requestsPerMinute = static_cast<int>(*n);
        } else if (a == "--addresses" && (n = whole(1, 1 << 24))) {
            config.addressesKept = static_cast<std::size_t>(*n);
        } else if (a == "--drain" && (n = whole(1, 86400))) {
            config.drain = std::chrono::seconds(*n);
        } else {
            return usage("'" + a + " " + v + "': not an option of serve, or a value out of its range");
        }
    }
    return programs::hall::serve(config);
}

int submitCommand(const std::vector<std::string>& args) {
    std::string url = "http://127.0.0.1:" + std::to_string(programs::hall::kDefaultPort), name, file;
    std::optional<long long> claim;
    bool named = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = a == "--hall" || a == "--name" || a == "--score";
        if (valued && i + 1 >= args.size()) return usage("'" + a + "' wants a value");
        if (a == "--hall") {
            url = args[++i];
        } else if (a == "--name") {
            name = args[++i];
            named = true;
        } else if (a == "--score") {
            if (!(claim = number(args[++i], 0, 1LL << 31))) return usage("--score wants a whole number from 0");
        } else if (a.rfind("--", 0) == 0 || !file.empty()) {
            return usage("'" + a + "': not an option of submit, or a second file");
        } else {
            file = a;
        }
    }
    if (!named || file.empty()) return usage("submit wants --name NAME and a recording's FILE");
    return programs::hall::submit(url, name, claim, file);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("serve or submit?");
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::puts("gobbla-hall " GOBBLA_VERSION);
        return 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "serve") return serveCommand(rest);
    if (args[0] == "submit") return submitCommand(rest);
    return usage("'" + args[0] + "': not a command (serve, submit)");
}
