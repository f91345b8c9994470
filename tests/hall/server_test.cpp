// The server's routes and limits, in this process over a table in memory,
// with checks that stand in for the replay: a recording's verdict is read
// from its end mark (score = end mark / 10), so every figure below follows
// from the recording the test writes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>

#include "programs/hall/limits.h"
#include "tests/hall/hall_fixture.h"

namespace {

using hall_test::LiveHall;
using hall_test::MemoryStore;
using nlohmann::json;
using programs::hall::Checks;
using programs::hall::HallConfig;
using programs::hall::Replay;

constexpr std::int64_t kRefusedMark = 55510, kFailedMark = 55520;

// A game whose end mark says what the stand-in replay finds.
std::string keys(std::int64_t endMs) { return "# gobbla key script\n0 enter\n" + std::to_string(endMs) + " end\n"; }

Replay standIn(std::string_view recording) {
    Replay r;
    const std::int64_t end = programs::hall::endMarkMs(recording);
    if (end == kRefusedMark) {
        r.outcome = Replay::Outcome::refused;
        r.why = "line 2: not a key";
    } else if (end == kFailedMark) {
        r.outcome = Replay::Outcome::failed;
        r.why = "the replay took too long";
    } else {
        r.outcome = Replay::Outcome::verified;
        r.score = static_cast<int>(end / 10);
        r.level = 1 + r.score / 2240;
        r.lengthMs = end;
    }
    return r;
}

struct Hall {
    explicit Hall(HallConfig config = {}, Checks checks = {standIn, [](std::string_view) { return std::string("{}\n"); }})
        : live(store, config, std::move(checks)) {}
    httplib::Result post(const json& body) const { return live.client()->Post("/api/games", body.dump(), "application/json"); }
    httplib::Result get(const std::string& path) const { return live.client()->Get(path.c_str()); }
    MemoryStore store;
    LiveHall live;
};

json bodyOf(const httplib::Result& r) { return json::parse(r->body, nullptr, false); }

void expectJson(const httplib::Result& r) { EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8"); }

TEST(HallServer, EntersRanksAndShowsGames) {
    Hall hall;
    const struct { std::int64_t end; int rank; } games[] = {{3000, 1}, {5000, 1}, {3000 + 5, 3}, {100, 4}};
    for (const auto& g : games) {
        auto r = hall.post(hall_test::game("Zoë " + std::to_string(g.end), keys(g.end)));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 201);
        expectJson(r);
        const json b = bodyOf(r);
        EXPECT_EQ(b["score"], g.end / 10);
        EXPECT_EQ(b["level"], 1);
        EXPECT_EQ(b["rank"], g.rank) << g.end;
        EXPECT_EQ(b.size(), 4u);  // id, score, level, rank
    }
    auto r = hall.get("/api/scores");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    expectJson(r);
    const json b = bodyOf(r);
    EXPECT_EQ(b["total"], 4);
    ASSERT_EQ(b["entries"].size(), 4u);
    // Best first; the tie of 300 goes to the earlier entry.
    const int ids[] = {2, 1, 3, 4}, scores[] = {500, 300, 300, 10};
    for (int i = 0; i < 4; ++i) {
        const json& e = b["entries"][static_cast<std::size_t>(i)];
        EXPECT_EQ(e["rank"], i + 1);
        EXPECT_EQ(e["id"], ids[i]);
        EXPECT_EQ(e["score"], scores[i]);
        for (const char* field : {"name", "level", "date"}) EXPECT_TRUE(e.contains(field)) << field;
    }
    EXPECT_EQ(b["entries"][0]["name"], "Zoë 5000");

    r = hall.get("/api/games/3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(bodyOf(r)["rank"], 3);
    EXPECT_EQ(bodyOf(r)["name"], "Zoë 3005");
    r = hall.get("/api/games/3/recording");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r->body, keys(3005));
    for (const char* missing : {"/api/games/99", "/api/games/99/recording", "/api/games/99/cast",
                                "/api/games/99999999999999999999999", "/api/nothing"}) {
        r = hall.get(missing);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << missing;
        expectJson(r);
        EXPECT_TRUE(bodyOf(r)["error"].is_string()) << missing;
    }
}

TEST(HallServer, TheSameGameTwiceIsOneEntry) {
    Hall hall;
    ASSERT_EQ(hall.post(hall_test::game("Ana", keys(4000)))->status, 201);
    auto first = hall.post(hall_test::game("Bo", keys(2000)));
    ASSERT_EQ(first->status, 201);
    // Written otherwise (a comment, blank lines), the same keys at the same
    // times are the same game, under its first name.
    auto again = hall.post(hall_test::game("Cy", "\n" + keys(2000) + "# again\n"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, first->body);
    EXPECT_EQ(bodyOf(hall.get("/api/scores"))["total"], 2);
    EXPECT_EQ(bodyOf(hall.get("/api/games/2"))["name"], "Bo");
}

TEST(HallServer, RefusesWhatItCannotRank) {
    HallConfig config;
    config.replay.mostGameMs = 60000;
    config.submissionsPerMinute = 0;
    Hall hall(config);
    const struct { const char* what; std::string body; int status; } cases[] = {
        {"not JSON", "{\"name\": ", 400},
        {"not an object", "[1, 2]", 400},
        {"no name", json{{"recording", keys(100)}}.dump(), 400},
        {"a name that is no string", json{{"name", 7}, {"recording", keys(100)}}.dump(), 400},
        {"no recording", json{{"name", "Ana"}}.dump(), 400},
        {"a claim that is no number", json{{"name", "Ana"}, {"recording", keys(100)}, {"score", "10"}}.dump(), 400},
        {"a negative claim", json{{"name", "Ana"}, {"recording", keys(100)}, {"score", -1}}.dump(), 400},
        {"a claim with a fraction", json{{"name", "Ana"}, {"recording", keys(100)}, {"score", 1.5}}.dump(), 400},
        {"an empty name", hall_test::game("", keys(100)).dump(), 400},
        {"a name with a control character", hall_test::game("A\x07na", keys(100)).dump(), 400},
        {"no end mark", hall_test::game("Ana", "0 enter\n5000 left\n").dump(), 400},
        {"a game longer than the hall takes", hall_test::game("Ana", keys(60001)).dump(), 400},
        {"a recording the runner refuses", hall_test::game("Ana", keys(kRefusedMark)).dump(), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = hall.live.client()->Post("/api/games", c.body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        expectJson(r);
        EXPECT_TRUE(bodyOf(r)["error"].is_string());
    }
    EXPECT_EQ(bodyOf(hall.get("/api/scores"))["total"], 0);
}

TEST(HallServer, HoldsAClaimAgainstTheReplay) {
    Hall hall;
    const struct { long long claim; int status; } cases[] = {{1230, 422}, {121, 422}, {120, 201}, {0, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim);
        json body = hall_test::game("Ana", keys(1200));
        body["score"] = c.claim;
        auto r = hall.post(body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        const json b = bodyOf(r);
        EXPECT_EQ(b["score"], 120);
        EXPECT_EQ(b["level"], 1);
        if (c.status == 422) {
            EXPECT_TRUE(b["error"].is_string());
        }
    }
    EXPECT_EQ(bodyOf(hall.get("/api/scores"))["total"], 1);
}

TEST(HallServer, AReplayThatFailsOrAStoreThatIsGoneIsATemporaryRefusal) {
    Hall hall;
    auto r = hall.post(hall_test::game("Ana", keys(kFailedMark)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
    EXPECT_EQ(hall.get("/healthz")->status, 200);
    hall.store.unavailable = true;
    httplib::Result answers[] = {hall.post(hall_test::game("Ana", keys(100))), hall.get("/healthz")};
    for (const httplib::Result& res : answers) {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        expectJson(res);
        EXPECT_TRUE(bodyOf(res)["error"].is_string());
    }
}

TEST(HallServer, PagesTheTable) {
    Hall hall;
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(hall.post(hall_test::game("P" + std::to_string(i), keys(i * 1000)))->status, 201);
    // Best first: 500 (id 5), 400 (id 4), ...
    const struct { const char* query; std::vector<int> ids; } pages[] = {
        {"", {5, 4, 3, 2, 1}}, {"?offset=1&limit=2", {4, 3}}, {"?offset=4&limit=100", {1}}, {"?offset=5", {}},
        {"?limit=1", {5}},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.query);
        const json b = bodyOf(hall.get(std::string("/api/scores") + p.query));
        EXPECT_EQ(b["total"], 5);
        std::vector<int> ids;
        for (const json& e : b["entries"]) ids.push_back(e["id"]);
        EXPECT_EQ(ids, p.ids);
    }
    for (const char* bad : {"?offset=-1", "?offset=x", "?offset=1e3", "?offset=", "?limit=0", "?limit=101", "?limit=-5",
                            "?limit=two", "?offset=99999999999999999999"}) {
        auto r = hall.get(std::string("/api/scores") + bad);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_TRUE(bodyOf(r)["error"].is_string()) << bad;
    }
}

// What a raw connection gets back for request, up to the end of the
// answer's head and its first body bytes.
std::string rawExchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

TEST(HallServer, ABodyOverTheLimitIsRefusedUnread) {
    HallConfig config;
    config.mostBodyBytes = 1000;
    Hall hall(config);
    // Its length said and none of it sent: the answer comes without it.
    const std::string answer = rawExchange(hall.live.port(),
                                           "POST /api/games HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/json\r\n"
                                           "Content-Length: 1000000000\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
    EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << answer;
    // Sent in chunks, without a length: refused before it is read.
    std::string chunked = "POST /api/games HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 3; ++i) chunked += "1f4\r\n" + std::string(500, ' ') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(rawExchange(hall.live.port(), chunked).substr(0, 12), "HTTP/1.1 411");
    // One byte over, sent whole; and one at the limit.
    json body = hall_test::game("Ana", keys(100));
    body["pad"] = "";
    const std::size_t bare = body.dump().size();
    body["pad"] = std::string(1001 - bare, 'x');
    auto r = hall.post(body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    expectJson(r);
    body["pad"] = std::string(1000 - bare, 'x');
    EXPECT_EQ(hall.post(body)->status, 201);
}

// A replay that holds until the test lets it go, and says when it began.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool open = false;
    Replay pass(std::string_view recording) {
        std::unique_lock<std::mutex> lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
        return standIn(recording);
    }
    bool waitStarted(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return started >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(HallServer, AFullQueueIsSaidAtOnceAndDropsNothing) {
    HallConfig config;
    config.workers = 1;
    config.queue = 1;
    Gate gate;
    Hall hall(config, {[&](std::string_view r) { return gate.pass(r); }, {}});
    auto send = [&](std::int64_t end) { return std::async(std::launch::async, [&, end] { return hall.post(hall_test::game("Q", keys(end))); }); };
    auto first = send(1000);
    ASSERT_TRUE(gate.waitStarted(1));
    auto second = send(2000);
    // The second waits in the queue: /healthz says so.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bodyOf(hall.get("/healthz"))["waiting"] != 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const json health = bodyOf(hall.get("/healthz"));
    EXPECT_EQ(health["working"], 1);
    EXPECT_EQ(health["waiting"], 1);
    auto third = hall.post(hall_test::game("Q", keys(3000)));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 503);
    EXPECT_FALSE(third->get_header_value("Retry-After").empty());
    expectJson(third);
    gate.release();
    EXPECT_EQ(first.get()->status, 201);
    EXPECT_EQ(second.get()->status, 201);
    EXPECT_EQ(bodyOf(hall.get("/api/scores"))["total"], 2);
}

// A game whose verdict comes too late is answered 503 and never entered,
// even when its replay ends later (this replay is held until after the
// answer, so it is late on any machine).
TEST(HallServer, AVerdictTooLateIsARefusalAndNoEntry) {
    HallConfig config;
    config.workers = 1;
    config.verdictWait = std::chrono::milliseconds(100);
    Gate gate;
    Hall hall(config, {[&](std::string_view r) { return gate.pass(r); }, {}});
    auto r = hall.post(hall_test::game("Late", keys(1000)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
    ASSERT_TRUE(gate.waitStarted(1));
    gate.release();
    // Once the late replay is over, nothing of it is in the table.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bodyOf(hall.get("/healthz"))["working"] != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(bodyOf(hall.get("/healthz"))["working"], 0);
    EXPECT_EQ(bodyOf(hall.get("/api/scores"))["total"], 0);
}

TEST(HallServer, LimitsSubmissionsAndRequestsPerAddress) {
    HallConfig config;
    config.submissionsPerMinute = 2;
    config.requestsPerMinute = 6;
    Hall hall(config);
    EXPECT_EQ(hall.post(hall_test::game("R", keys(1000)))->status, 201);
    EXPECT_EQ(hall.post(hall_test::game("R", keys(2000)))->status, 201);
    auto r = hall.post(hall_test::game("R", keys(3000)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    const int wait = std::stoi(r->get_header_value("Retry-After", 0).empty() ? "0" : r->get_header_value("Retry-After"));
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    expectJson(r);
    // Reads go on until the limit of every request (the three posts count).
    EXPECT_EQ(hall.get("/api/scores")->status, 200);
    EXPECT_EQ(hall.get("/api/scores")->status, 200);
    EXPECT_EQ(hall.get("/api/scores")->status, 200);
    r = hall.get("/api/scores");
    EXPECT_EQ(r->status, 429);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
}

TEST(HallServer, RateLimitWindowsEndAndTheTableStaysBounded) {
    using programs::hall::RateLimit;
    const auto t0 = RateLimit::Clock::now();
    RateLimit limit(2, 2);
    EXPECT_EQ(limit.retryAfter("a", t0), 0);
    EXPECT_EQ(limit.retryAfter("a", t0 + std::chrono::seconds(10)), 0);
    EXPECT_EQ(limit.retryAfter("a", t0 + std::chrono::seconds(15)), 45);
    EXPECT_EQ(limit.retryAfter("b", t0 + std::chrono::seconds(20)), 0);
    // The table is full of live windows: a third address waits for the
    // oldest to end, and gets its place then.
    EXPECT_EQ(limit.retryAfter("c", t0 + std::chrono::seconds(30)), 30);
    EXPECT_EQ(limit.retryAfter("c", t0 + std::chrono::seconds(60)), 0);
    EXPECT_EQ(limit.retryAfter("c", t0 + std::chrono::seconds(70)), 0);
    EXPECT_EQ(limit.retryAfter("a", t0 + std::chrono::seconds(71)), 9);  // a newcomer again: b's window ends at 80
    EXPECT_EQ(limit.retryAfter("b", t0 + std::chrono::seconds(81)), 0);  // b's new window
    EXPECT_EQ(RateLimit(0, 1).retryAfter("z", t0), 0);
}

TEST(HallServer, MakesACastOnceAndKeepsIt) {
    std::atomic<int> made{0};
    Hall hall({}, {standIn, [&](std::string_view recording) {
                       ++made;
                       return "{\"version\": 2}\n# " + std::string(recording.substr(0, 5));
                   }});
    ASSERT_EQ(hall.post(hall_test::game("C", keys(1000)))->status, 201);
    for (int i = 0; i < 2; ++i) {
        auto r = hall.get("/api/games/1/cast");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/x-asciicast");
        EXPECT_EQ(r->body, "{\"version\": 2}\n# # gob");
    }
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(hall.store.cast(1), "{\"version\": 2}\n# # gob");
}

TEST(HallServer, LetsTheSiteItIsToldOfCallTheApi) {
    HallConfig config;
    config.allowOrigin = "https://games.example";
    Hall hall(config);
    auto r = hall.live.client()->Options("/api/games");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "Content-Type");
    EXPECT_EQ(hall.get("/api/scores")->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
    Hall closed;
    EXPECT_FALSE(closed.get("/api/scores")->has_header("Access-Control-Allow-Origin"));
}

TEST(HallServer, ServesTheSiteAndNothingOutsideIt) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("gobbla-hall-site-" + std::to_string(getpid()));
    fs::create_directories(root / "site");
    std::ofstream(root / "site" / "index.html") << "<!doctype html><title>Hall</title>";
    std::ofstream(root / "secret.txt") << "not for the web";
    {
        HallConfig config;
        config.site = (root / "site").string();
        Hall hall(config);
        auto r = hall.get("/");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "<!doctype html><title>Hall</title>");
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
        for (const char* escape : {"/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt"}) {
            const std::string answer = rawExchange(hall.live.port(), std::string("GET ") + escape + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            EXPECT_EQ(answer.find("not for the web"), std::string::npos) << escape;
            EXPECT_NE(answer.substr(0, 12), "HTTP/1.1 200") << escape;
        }
        EXPECT_EQ(hall.get("/healthz")->status, 200);  // the routes beside the site
    }
    fs::remove_all(root);
}

}  // namespace
