// The hall of fame under load over HTTP: gobbla-hall serve processes on
// 127.0.0.1 (rate limits off) take N distinct short games posted by K
// client threads, on SQLite (one server) and on a PostgreSQL cluster of the
// benchmark's own (one server, then two on one database). A submission
// answered busy (503, 429) or not answered is posted again later within the
// case's time; at the end the table must hold every game answered 201,
// once each, and nothing else.
//
//   build/bench/hall_load [--count N] [--clients K] [--seconds S] [--cases ABC]
//
// Each game is "0 enter", two steers and its end mark at 3 s, the steers'
// times making it distinct: a replay of 3 s of play.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pg_cluster.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr long long kGameMs = 3000;
int gQueue = 64;  // each server's --queue

// Game i: distinct for i below a million, every one 3 s long.
std::string recording(long long i) {
    return "0 enter\n" + std::to_string(500 + i % 1000) + " right\n" + std::to_string(1600 + i / 1000) + " up\n" +
           std::to_string(kGameMs) + " end\n";
}
std::string nameOf(long long i) { return "load " + std::to_string(i); }

// One gobbla-hall serve of the benchmark's own: started on a port the
// system picks, stopped with SIGTERM (then SIGKILL past a bound) when the
// object goes; the child is also sent SIGTERM if this program dies first.
class Hall {
public:
    // log: a file name not used before (it is read for the first line).
    Hall(const std::string& database, const std::string& log) : log_(log) {
        const std::vector<std::string> args = {
            GOBBLA_HALL_PATH, "serve", "--listen", "127.0.0.1:0", "--database", database, "--runner",
            GOBBLA_HEADLESS_PATH, "--submissions-per-minute", "0", "--requests-per-minute", "0", "--queue", std::to_string(gQueue),
            "--verdict-wait", "30", "--drain", "20"};
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = open("/dev/null", O_RDWR);
            if (err < 0 || null < 0) _exit(127);
            dup2(null, 0);
            dup2(null, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Its first line says the port: waited for, bounded.
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            const std::string text = support::readFile(log_);
            const auto at = text.find("serving http://127.0.0.1:");
            if (at != std::string::npos && text.find('/', at + 25) != std::string::npos) {
                port_ = std::atoi(text.c_str() + at + 25);
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("gobbla-hall did not start:\n" + text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        throw std::runtime_error("gobbla-hall said no port in 20 s:\n" + support::readFile(log_));
    }
    ~Hall() { stop(); }
    Hall(const Hall&) = delete;
    Hall& operator=(const Hall&) = delete;

    int port() const { return port_; }

    // SIGTERM, then at most 30 s for it to drain and go, then SIGKILL.
    // Returns its exit status (128 + N for signal N), -1 if already gone.
    int stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Outcome {
    long long created = 0, again = 0, busy = 0, unanswered = 0, other = 0, left = 0;
    double seconds = 0;
    std::vector<double> ms;  // each 201's latency
    std::set<long long> entered;
};

// Posts games 0 .. count-1 from `clients` threads, game i to server
// i % ports (a retry to the next one), until every game is answered in or
// the time is up.
Outcome post(const std::vector<int>& ports, long long count, int clients, double seconds) {
    struct Job {
        long long game;
        int tries;
        Clock::time_point notBefore;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Job> jobs;
    const auto start = Clock::now();
    for (long long i = 0; i < count; ++i) jobs.push_back({i, 0, start});
    long long open = count;  // games not yet answered in
    Outcome total;
    auto last = start;
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            std::vector<std::unique_ptr<httplib::Client>> hall;
            for (int p : ports) {
                hall.push_back(std::make_unique<httplib::Client>("127.0.0.1", p));
                hall.back()->set_connection_timeout(5);
                hall.back()->set_read_timeout(40);
                hall.back()->set_keep_alive(false);
            }
            // The next game due, or false once all are in or the time is up.
            auto take = [&](Job& job) {
                std::unique_lock lock(m);
                for (;;) {
                    if (open == 0 || Clock::now() >= deadline) return false;
                    if (!jobs.empty() && jobs.front().notBefore <= Clock::now()) break;
                    cv.wait_for(lock, std::chrono::milliseconds(10));
                }
                job = jobs.front();
                jobs.pop_front();
                return true;
            };
            Outcome mine;
            Job job{};
            while (take(job)) {
                const json body = {{"name", nameOf(job.game)}, {"recording", recording(job.game)}};
                auto& client = *hall[static_cast<std::size_t>((job.game + job.tries) % static_cast<long long>(ports.size()))];
                const auto t0 = Clock::now();
                const auto res = client.Post("/api/games", body.dump(), "application/json");
                const auto t1 = Clock::now();
                bool in = false;
                if (!res) {
                    ++mine.unanswered;
                    if (mine.unanswered <= 2)
                        std::fprintf(stderr, "hall_load: game %lld unanswered (%s): posted again\n", job.game,
                                     httplib::to_string(res.error()).c_str());
                } else if (res->status == 201) {
                    ++mine.created;
                    mine.entered.insert(job.game);
                    mine.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                    in = true;
                } else if (res->status == 200) {
                    // In already: an earlier try that went unanswered got in.
                    ++mine.again;
                    in = true;
                } else if (res->status == 503 || res->status == 429) {
                    ++mine.busy;
                } else {
                    ++mine.other;
                    std::fprintf(stderr, "hall_load: game %lld: %d %s\n", job.game, res->status, res->body.c_str());
                    in = true;  // refused for good: not retried
                }
                std::lock_guard lock(m);
                if (in) {
                    --open;
                    last = std::max(last, t1);
                } else {
                    jobs.push_back({job.game, job.tries + 1, t1 + std::chrono::milliseconds(50)});
                }
                cv.notify_all();
            }
            std::lock_guard lock(m);
            total.created += mine.created;
            total.again += mine.again;
            total.busy += mine.busy;
            total.unanswered += mine.unanswered;
            total.other += mine.other;
            total.ms.insert(total.ms.end(), mine.ms.begin(), mine.ms.end());
            total.entered.insert(mine.entered.begin(), mine.entered.end());
        });
    for (auto& t : threads) t.join();
    total.left = open;
    total.seconds = std::chrono::duration<double>(last - start).count();
    return total;
}

// Every entry the table holds, by name, read page by page from one server;
// throws when a game is there twice or a name is not one of ours.
std::set<long long> tableGames(int port, long long& total) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(20);
    std::set<long long> games;
    total = -1;
    for (long long offset = 0; total < 0 || offset < total; offset += 100) {
        const auto res = client.Get("/api/scores?offset=" + std::to_string(offset) + "&limit=100");
        if (!res || res->status != 200)
            throw std::runtime_error("GET /api/scores: " + (res ? std::to_string(res->status) + " " + res->body
                                                                 : httplib::to_string(res.error())));
        const json page = json::parse(res->body);
        total = page.at("total").get<long long>();
        if (page.at("entries").empty()) break;
        for (const auto& e : page.at("entries")) {
            const std::string name = e.at("name").get<std::string>();
            if (name.rfind("load ", 0) != 0) throw std::runtime_error("a stranger in the table: " + name);
            if (!games.insert(std::stoll(name.substr(5))).second) throw std::runtime_error("doubled: " + name);
        }
    }
    return games;
}

int gServers = 0;  // servers started, for their logs' names

bool runCase(const char* label, const std::vector<std::string>& databases, const std::string& logs, long long count,
             int clients, double seconds) {
    std::vector<std::unique_ptr<Hall>> halls;
    std::vector<int> ports;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        names.push_back(logs + "/hall-" + std::to_string(++gServers) + ".log");
        halls.push_back(std::make_unique<Hall>(databases[i], names.back()));
        ports.push_back(halls.back()->port());
    }
    Outcome o = post(ports, count, clients, seconds);
    long long total = 0;
    std::set<long long> games;
    try {
        for (int port : ports) {  // every server sees the same table
            long long t = 0;
            games = tableGames(port, t);
            if (port == ports.front()) total = t;
            if (t != total) throw std::runtime_error("two servers, two totals");
        }
    } catch (const std::exception&) {
        for (std::size_t i = 0; i < halls.size(); ++i) {
            const std::string log = support::readFile(names[i]);
            std::fprintf(stderr, "hall_load: server %zu's last words:\n%s\n", i,
                         log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
        }
        throw;
    }
    int stopped = 0;
    for (auto& h : halls) stopped |= h->stop();
    std::sort(o.ms.begin(), o.ms.end());
    const double median = o.ms.empty() ? 0 : o.ms[o.ms.size() / 2];
    const double p99 = o.ms.empty() ? 0 : o.ms[o.ms.size() * 99 / 100];
    const bool whole = o.left == 0 && o.other == 0 && total == o.created + o.again &&
                       static_cast<long long>(games.size()) == total &&
                       std::includes(games.begin(), games.end(), o.entered.begin(), o.entered.end()) && stopped == 0;
    std::printf("%-22s %lld games, %d clients: %.0f submissions a second held (%lld in %.2f s); "
                "201 latency median %.1f ms, p99 %.1f ms\n",
                label, count, clients, o.seconds > 0 ? (o.created + o.again) / o.seconds : 0.0, o.created + o.again,
                o.seconds, median, p99);
    std::printf("%-22s 201: %lld, 200: %lld, busy (retried): %lld, unanswered (retried): %lld, other: %lld, "
                "not in at the end: %lld; table total %lld, %s; servers stopped %s\n",
                "", o.created, o.again, o.busy, o.unanswered, o.other, o.left, total,
                whole ? "every game once, none lost" : "WRONG", stopped == 0 ? "cleanly" : "NOT cleanly");
    std::fflush(stdout);
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    long long count = 3000;
    int clients = 32;
    double seconds = 50;
    std::string cases = "ABC";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--clients") == 0) clients = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--cases") == 0) cases = argv[i + 1];
        else if (std::strcmp(argv[i], "--queue") == 0) gQueue = std::atoi(argv[i + 1]);
    }
    if (count < 1 || count > 1000000 || clients < 1) {
        std::fprintf(stderr, "hall_load: --count 1 .. 1000000, --clients from 1\n");
        return 2;
    }
    // A server gone mid-request must not end this program.
    signal(SIGPIPE, SIG_IGN);
    bool ok = true;
    try {
        support::ScratchDir dir("hall-load");
        if (cases.find('A') != std::string::npos)
            ok &= runCase("A: SQLite, 1 server", {dir.file("hall.sqlite")}, dir.path(), count, clients, seconds);
        if (cases.find_first_of("BC") != std::string::npos) {
            if (support::PgCluster::binDir().empty()) {
                std::printf("PostgreSQL not measured: no server in /usr/lib/postgresql/*/bin\n");
                return ok ? 0 : 1;
            }
            support::PgCluster cluster(true);
            if (cases.find('B') != std::string::npos) {
                cluster.createDatabase("one");
                ok &= runCase("B: PostgreSQL, 1 server", {cluster.url("one")}, dir.path(), count, clients, seconds);
            }
            if (cases.find('C') != std::string::npos) {
                cluster.createDatabase("two");
                ok &= runCase("C: PostgreSQL, 2 servers", {cluster.url("two"), cluster.url("two")}, dir.path(),
                              count, clients, seconds);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hall_load: %s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}
