#include "programs/hall/server.h"

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

namespace programs::hall {
namespace {

using Clock = std::chrono::steady_clock;

std::size_t workersFor(const HallConfig& c) { return c.workers ? c.workers : std::max(1u, std::thread::hardware_concurrency()); }

// When the request on this thread was taken, for its log line.
thread_local Clock::time_point started{};

// Bytes a log line may hold as they are: the rest as \xHH, so that a path
// or a name never forges a line or a terminal sequence (the note's name
// comes JSON-escaped already).
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string clientAddress(const httplib::Request& req, bool forwardedFor) {
    if (forwardedFor && req.has_header("X-Forwarded-For")) {
        std::string list = req.get_header_value("X-Forwarded-For");
        std::string last = list.substr(list.rfind(',') == std::string::npos ? 0 : list.rfind(',') + 1);
        const auto from = last.find_first_not_of(' '), to = last.find_last_not_of(' ');
        if (from != std::string::npos) return last.substr(from, to - from + 1);
    }
    return req.remote_addr;
}

const char* reasonFor(int status) {
    switch (status) {
        case 400: return "the request is not one this hall reads";
        case 404: return "not found";
        case 405: return "not allowed here";
        case 413: return "the body is larger than this hall takes";
        case 414: return "the address is too long";
        default: return "the request failed";
    }
}

}  // namespace

struct Server::Parts {
    HallConfig config;
    WorkQueue queue;
    Routes routes;
    RateLimit requests, submissions;
    httplib::Server http;
    int port = 0;
    std::atomic<bool> entered{false}, returned{false}, stopping{false};

    Parts(Store& store, const HallConfig& c, Checks checks)
        : config(c),
          queue(workersFor(c), c.queue),
          routes(store, config, queue, std::move(checks)),
          requests(c.requestsPerMinute, c.addressesKept),
          submissions(c.submissionsPerMinute, c.addressesKept) {}

    // Before any route or file: the rate limits, and a submission's size
    // from its Content-Length, so that a body too large is never read.
    httplib::Server::HandlerResponse admit(const httplib::Request& req, httplib::Response& res) {
        started = Clock::now();
        const std::string address = clientAddress(req, config.forwardedFor);
        if (int wait = requests.retryAfter(address, started)) {
            answerBusy(res, 429, "too many requests from this address: try again later", wait);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!config.allowOrigin.empty() && req.path.rfind("/api/", 0) == 0) {
            // Pages of another site may read and send (CORS); the
            // preflight of a JSON post is answered here.
            res.set_header("Access-Control-Allow-Origin", config.allowOrigin);
            res.set_header("Vary", "Origin");
            if (req.method == "OPTIONS") {
                res.set_header("Access-Control-Allow-Methods", "GET, POST");
                res.set_header("Access-Control-Allow-Headers", "Content-Type");
                res.set_header("Access-Control-Max-Age", "86400");
                res.status = 204;
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (req.method != "POST" || req.path != "/api/games") return httplib::Server::HandlerResponse::Unhandled;
        if (!req.has_header("Content-Length")) {
            // A length said first is a read bounded before it begins.
            answerError(res, 411, "a game is sent with its length (Content-Length)");
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.get_header_value<std::uint64_t>("Content-Length") > config.mostBodyBytes) {
            answerError(res, 413, "the game is larger than this hall takes (" + std::to_string(config.mostBodyBytes) + " bytes)");
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (int wait = submissions.retryAfter(address, started)) {
            answerBusy(res, 429, "too many games from this address: try again later", wait);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // Called by the HTTP library once a request is answered: its one line.
    void log(const httplib::Request& req, const httplib::Response& res) {
        const long long ms = started == Clock::time_point{}
                                 ? 0
                                 : std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        std::string note = logNote();
        logNote().clear();
        started = {};
        std::fprintf(stderr, "gobbla-hall: %s %s %s %d %zu bytes %lld ms%s%s\n",
                     escaped(clientAddress(req, config.forwardedFor)).c_str(), escaped(req.method).c_str(),
                     escaped(req.path).c_str(), res.status, res.body.size(), ms, note.empty() ? "" : " ",
                     escaped(note).c_str());
    }
};

Server::Server(Store& store, const HallConfig& config, Checks checks)
    : parts_(std::make_unique<Parts>(store, config, std::move(checks))) {
    Parts& p = *parts_;
    httplib::Server& http = p.http;
    // Enough threads for every job the queue takes and for the reads
    // beside them, so that a full queue is said at once, not queued.
    const std::size_t threads = workersFor(config) + config.queue + 8;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(config.mostBodyBytes);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    http.set_keep_alive_timeout(2);
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    http.set_pre_routing_handler([&p](const httplib::Request& q, httplib::Response& s) { return p.admit(q, s); });
    http.set_logger([&p](const httplib::Request& q, const httplib::Response& s) { p.log(q, s); });
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        answerError(res, res.status, reasonFor(res.status));
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const StoreUnavailable& e) {
            std::fprintf(stderr, "gobbla-hall: the database: %s\n", escaped(e.what()).c_str());
            answerBusy(res, 503, "the table cannot be reached now: try again shortly", 5);
        } catch (const std::invalid_argument& e) {
            // A text the table cannot keep (the checks refuse such a game first).
            answerError(res, 400, e.what());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "gobbla-hall: %s\n", escaped(e.what()).c_str());
            answerError(res, 500, "the server failed");
        } catch (...) {
            answerError(res, 500, "the server failed");
        }
    });
    p.routes.install(http);
    if (!config.site.empty()) {
        for (const auto& [ext, type] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"html", "text/html; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
                 {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
                 {"json", "application/json; charset=utf-8"}, {"wasm", "application/wasm"},
                 {"svg", "image/svg+xml"}, {"cast", "application/x-asciicast"},
                 {"keys", "text/plain; charset=utf-8"}, {"webmanifest", "application/manifest+json"},
                 {"png", "image/png"}})
            http.set_file_extension_and_mimetype_mapping(ext, type);
        if (!http.set_mount_point("/", config.site)) throw std::runtime_error("no site folder '" + config.site + "'");
    }
    if (config.port == 0) {
        p.port = http.bind_to_any_port(config.host);
    } else if (http.bind_to_port(config.host, config.port)) {
        p.port = config.port;
    } else {
        p.port = -1;
    }
    if (p.port <= 0)
        throw std::runtime_error("cannot listen on " + config.host + ":" + std::to_string(config.port) +
                                 " (taken, or not an address of this machine)");
}

Server::~Server() = default;

int Server::port() const { return parts_->port; }

void Server::run() {
    parts_->entered = true;
    if (!parts_->stopping) parts_->http.listen_after_bind();
    parts_->returned = true;
}

void Server::stop() {
    // A stop asked for as run() begins waits the moment it takes for the
    // loop to start, so that it is never lost.
    parts_->stopping = true;
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (parts_->entered && !parts_->returned && !parts_->http.is_running() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    parts_->http.stop();
}

Checks realChecks(const HallConfig& config) {
    return {[limits = config.replay](std::string_view recording) { return replay(recording, limits); },
            [limits = config.cast](std::string_view recording) { return makeCast(recording, limits); }};
}

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const int saved = errno;
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = write(stopPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int serve(const HallConfig& config) {
    // Without its runner a hall could check nothing: said now, not at the
    // first game.
    if (access(config.replay.runner.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "gobbla-hall: no runner at '%s' (--runner PATH names gobbla-headless)\n",
                     config.replay.runner.c_str());
        return 1;
    }
    std::unique_ptr<Store> store;
    std::unique_ptr<Server> server;
    try {
        store = openStore(config.database);
        server = std::make_unique<Server>(*store, config, realChecks(config));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gobbla-hall: %s\n", e.what());
        return 1;
    }
    if (geteuid() == 0)
        std::fputs("gobbla-hall: running as root; a hall needs no privileges (the systemd unit runs it as a user of its own)\n", stderr);
    if (pipe(stopPipe) != 0) {
        std::perror("gobbla-hall: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The signal's byte, read on a thread of its own: stop taking
    // connections, and give what is in flight config.drain to finish.
    std::mutex mutex;
    std::condition_variable finished;
    bool serving = true, done = false;
    std::thread watcher([&] {
        char byte = 0;
        while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        if (byte != 's') return;
        std::unique_lock<std::mutex> lock(mutex);
        if (serving) server->stop();
        std::fputs("gobbla-hall: stopping: no new connections; finishing what is in flight\n", stderr);
        if (!finished.wait_for(lock, config.drain, [&] { return done; })) {
            std::fputs("gobbla-hall: what was in flight did not finish in time; stopped\n", stderr);
            std::fflush(stderr);
            _exit(1);
        }
    });
    std::fprintf(stderr, "gobbla-hall: serving http://%s:%d/\n", config.host.find(':') == std::string::npos
                 ? config.host.c_str() : ("[" + config.host + "]").c_str(), server->port());
    server->run();
    {
        std::lock_guard<std::mutex> lock(mutex);
        serving = false;
    }
    server.reset();  // every request answered, every job finished
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    const char wake = 'q';
    [[maybe_unused]] const ssize_t n = write(stopPipe[1], &wake, 1);
    watcher.join();
    std::fputs("gobbla-hall: stopped\n", stderr);
    return 0;
}

}  // namespace programs::hall
