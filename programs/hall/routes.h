// The hall's routes: each one reads its request, asks the store or the
// work queue, and answers JSON (every error {"error": TEXT}).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "programs/hall/config.h"
#include "programs/hall/limits.h"
#include "programs/hall/replay.h"
#include "programs/hall/store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace programs::hall {

// How a recording is proven, and how its cast is made: replay() and
// makeCast() in the server, something smaller in tests.
struct Checks {
    std::function<Replay(std::string_view recording)> verify;
    std::function<std::string(std::string_view recording)> cast;  // throws std::runtime_error
};

class Routes {
public:
    // Called by the server, which keeps store, config and queue alive
    // longer than the routes.
    Routes(Store& store, const HallConfig& config, WorkQueue& queue, Checks checks);

    // Called by the server once: registers every route.
    void install(httplib::Server& server);

private:
    void postGame(const httplib::Request& req, httplib::Response& res);
    void scores(const httplib::Request& req, httplib::Response& res);
    void game(const httplib::Request& req, httplib::Response& res);
    void recording(const httplib::Request& req, httplib::Response& res);
    void cast(const httplib::Request& req, httplib::Response& res);
    void health(const httplib::Request& req, httplib::Response& res);

    Store& store_;  // shared by the threads (SQLite behind its lock, PostgreSQL's pool)
    const HallConfig& config_;
    WorkQueue& queue_;
    Checks checks_;
};

// Called by the routes (what the request was about, as "name=... id=...")
// and by the server's log line, which prints it and clears it: one per
// request, on the thread that answers it.
std::string& logNote();

// Called by the routes and the server: the answer's body and type.
void answerError(httplib::Response& res, int status, const std::string& text);
// Seconds the client should wait before asking again, with 503 or 429.
void answerBusy(httplib::Response& res, int status, const std::string& text, int retryAfterSeconds);

}  // namespace programs::hall
