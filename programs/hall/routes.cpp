#include "programs/hall/routes.h"

#include <httplib.h>

#include <charconv>
#include <condition_variable>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "programs/hall/names.h"

namespace programs::hall {
namespace {

using nlohmann::json;
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr std::int64_t kDefaultPage = 20, kMostPage = 100;
constexpr int kBusySeconds = 5;

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

json entryJson(const Entry& e) {
    return {{"rank", e.rank}, {"id", e.id}, {"name", e.name}, {"score", e.score}, {"level", e.level}, {"date", e.date}};
}

// A whole number in plain digits, as a query or a path gives it.
std::optional<std::int64_t> whole(const std::string& text) {
    std::int64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || at != end || n < 0) return std::nullopt;
    return n;
}

// A job run on the work queue, waited for at most `wait`: its result, or
// why there is none (the queue full, or the wait over: the job, if it has
// not started, is then skipped).
template <class T>
struct Queued {
    std::optional<T> result;
    bool full = false;
};

template <class T>
Queued<T> runQueued(WorkQueue& queue, std::chrono::milliseconds wait, std::function<T()> job) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
        bool abandoned = false;
    };
    auto shared = std::make_shared<Shared>();
    const bool accepted = queue.offer([shared, job = std::move(job)] {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->abandoned) return;
        }
        T value = job();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(value);
        shared->done.notify_all();
    });
    Queued<T> out;
    if (!accepted) {
        out.full = true;
        return out;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->done.wait_for(lock, wait, [&] { return shared->result.has_value(); });
    shared->abandoned = !shared->result;
    out.result = std::move(shared->result);
    return out;
}

std::optional<std::int64_t> gameId(const httplib::Request& req) { return whole(req.matches[1].str()); }

// A submission as read from its body, or why it cannot be one: the cheap
// refusals, before any queue (the replay would say the same).
struct Submission {
    NewEntry game;
    std::optional<std::uint64_t> claim;
    std::string problem;
};

Submission readSubmission(const std::string& text, std::int64_t mostGameMs) {
    Submission s;
    const json body = json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return {{}, {}, "the body is not a JSON object"};
    const auto name = body.find("name"), rec = body.find("recording"), claim = body.find("score");
    if (name == body.end() || !name->is_string()) return {{}, {}, "\"name\" must be a string"};
    if (rec == body.end() || !rec->is_string()) return {{}, {}, "\"recording\" must be a string"};
    if (claim != body.end() && !claim->is_number_unsigned()) return {{}, {}, "\"score\" must be a whole number from 0"};
    if (claim != body.end()) s.claim = claim->get<std::uint64_t>();
    s.game.name = name->get<std::string>();
    s.game.recording = rec->get<std::string>();
    logNote() = "name=" + json(s.game.name).dump(-1, ' ', true);
    if (std::string why = names::problem(s.game.name); !why.empty()) s.problem = std::move(why);
    const std::int64_t endMs = endMarkMs(s.game.recording);
    if (s.problem.empty() && endMs < 0) s.problem = "the recording has no end mark, or a line the runner does not read";
    if (s.problem.empty() && endMs > mostGameMs)
        s.problem = "the game is longer than this hall takes (" + std::to_string(mostGameMs / 1000) + " s)";
    return s;
}

}  // namespace

std::string& logNote() {
    thread_local std::string note;
    return note;
}

void answerError(httplib::Response& res, int status, const std::string& text) {
    answer(res, status, {{"error", text}});
}

void answerBusy(httplib::Response& res, int status, const std::string& text, int retryAfterSeconds) {
    answerError(res, status, text);
    res.set_header("Retry-After", std::to_string(retryAfterSeconds));
}

Routes::Routes(Store& store, const HallConfig& config, WorkQueue& queue, Checks checks)
    : store_(store), config_(config), queue_(queue), checks_(std::move(checks)) {}

void Routes::install(httplib::Server& server) {
    using httplib::Request;
    using httplib::Response;
    server.Post("/api/games", [this](const Request& q, Response& s) { postGame(q, s); });
    server.Get("/api/scores", [this](const Request& q, Response& s) { scores(q, s); });
    server.Get(R"(/api/games/([0-9]+))", [this](const Request& q, Response& s) { game(q, s); });
    server.Get(R"(/api/games/([0-9]+)/recording)", [this](const Request& q, Response& s) { recording(q, s); });
    server.Get(R"(/api/games/([0-9]+)/cast)", [this](const Request& q, Response& s) { cast(q, s); });
    server.Get("/healthz", [this](const Request& q, Response& s) { health(q, s); });
}

// POST /api/games: the submission read, its recording replayed on the
// queue, the claim held against the replay, the game entered (or found
// again).
void Routes::postGame(const httplib::Request& req, httplib::Response& res) {
    Submission s = readSubmission(req.body, config_.replay.mostGameMs);
    if (!s.problem.empty()) return answerError(res, 400, s.problem);
    Queued<Replay> run = runQueued<Replay>(queue_, config_.verdictWait,
                                           [verify = checks_.verify, recording = s.game.recording] { return verify(recording); });
    if (run.full) return answerBusy(res, 503, "too many games are being checked: try again shortly", kBusySeconds);
    if (!run.result) return answerBusy(res, 503, "the game could not be checked in time: try again shortly", kBusySeconds);
    const Replay& r = *run.result;
    switch (r.outcome) {
        case Replay::Outcome::verified: break;
        case Replay::Outcome::refused:
        case Replay::Outcome::tooLong: return answerError(res, 400, r.why);
        case Replay::Outcome::failed: return answerBusy(res, 503, "the game could not be checked: " + r.why, kBusySeconds);
    }
    if (s.claim && *s.claim > static_cast<std::uint64_t>(r.score))
        return answer(res, 422, {{"error", "the recording does not reach the score claimed"}, {"score", r.score}, {"level", r.level}});

    s.game.digest = digest(s.game.recording);
    s.game.score = r.score;
    s.game.level = r.level;
    s.game.lengthMs = r.lengthMs;
    const Added added = store_.add(s.game);
    logNote() += " id=" + std::to_string(added.entry.id);
    answer(res, added.created ? 201 : 200,
           {{"id", added.entry.id}, {"score", added.entry.score}, {"level", added.entry.level}, {"rank", added.entry.rank}});
}

// GET /api/scores?offset=K&limit=N: one page of the table, best first.
void Routes::scores(const httplib::Request& req, httplib::Response& res) {
    std::optional<std::int64_t> offset = 0, limit = kDefaultPage;
    if (req.has_param("offset")) offset = whole(req.get_param_value("offset"));
    if (req.has_param("limit")) limit = whole(req.get_param_value("limit"));
    if (!offset) return answerError(res, 400, "offset must be a whole number from 0");
    if (!limit || *limit < 1 || *limit > kMostPage)
        return answerError(res, 400, "limit must be a whole number from 1 to " + std::to_string(kMostPage));
    const Page page = store_.page(*offset, *limit);
    json entries = json::array();
    for (const Entry& e : page.entries) entries.push_back(entryJson(e));
    answer(res, 200, {{"total", page.total}, {"entries", entries}});
}

// GET /api/games/ID: one entry as the table shows it.
void Routes::game(const httplib::Request& req, httplib::Response& res) {
    const auto id = gameId(req);
    const std::optional<Entry> e = id ? store_.entry(*id) : std::nullopt;
    if (!e) return answerError(res, 404, "no such game");
    answer(res, 200, entryJson(*e));
}

// GET /api/games/ID/recording: the key script as it was sent.
void Routes::recording(const httplib::Request& req, httplib::Response& res) {
    const auto id = gameId(req);
    const std::optional<std::string> text = id ? store_.recording(*id) : std::nullopt;
    if (!text) return answerError(res, 404, "no such game");
    res.set_content(*text, "text/plain; charset=utf-8");
}

// GET /api/games/ID/cast: the asciicast, made on the queue the first time
// and kept in the table from then on.
void Routes::cast(const httplib::Request& req, httplib::Response& res) {
    const auto id = gameId(req);
    std::optional<std::string> kept, text;
    if (id) kept = store_.cast(*id);
    if (id && !kept) text = store_.recording(*id);
    if (!kept && !text) return answerError(res, 404, "no such game");
    if (!kept) {
        struct Made {
            std::string cast, why;
        };
        const std::string recording = *text;
        Queued<Made> run = runQueued<Made>(queue_, config_.verdictWait, [make = checks_.cast, recording] {
            try {
                return Made{make(recording), ""};
            } catch (const std::exception& e) {
                return Made{"", e.what()};
            }
        });
        if (run.full || !run.result) return answerBusy(res, 503, "the cast cannot be made now: try again shortly", kBusySeconds);
        if (!run.result->why.empty()) return answerError(res, 500, "the cast could not be made: " + run.result->why);
        kept = std::move(run.result->cast);
        store_.keepCast(*id, *kept);
    }
    res.set_content(*kept, "application/x-asciicast");
}

// GET /healthz: 200 once the database answers, with the queue's state.
void Routes::health(const httplib::Request&, httplib::Response& res) {
    store_.ping();
    answer(res, 200, {{"status", "ok"}, {"waiting", queue_.waiting()}, {"working", queue_.working()}});
}

}  // namespace programs::hall
