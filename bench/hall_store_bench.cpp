// The hall's table under weight: the first page (limit 20) read from a
// table of a million games, and games entered per second, on SQLite and on
// a PostgreSQL cluster of the benchmark's own on 127.0.0.1 (durable: the
// server's own fsync settings).
//
//   build/bench/hall_store_bench [--rows N] [--seconds S]
//
// The million rows go in with one multi-row INSERT ... SELECT in each
// database's own SQL, not through the store; the measured adds go through
// Store::add, and the table's count is checked after them.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "programs/hall/store.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using programs::hall::NewEntry;
using programs::hall::Store;

constexpr int kThreadsPerStore = 4;

// A recording's size as a short game's, so that an add moves what a real
// one does.
const std::string kRecording = [] {
    std::string r = "# gobbla recording\n";
    for (int t = 0; t < 300; ++t) r += std::to_string(500 + t * 40) + (t % 2 ? " left\n" : " up\n");
    return r + "13000 end\n";
}();

NewEntry game(const std::string& key, int score) {
    NewEntry g;
    g.name = "bench " + key;
    g.recording = kRecording;
    g.digest = "bench-" + key;
    g.score = score;
    g.level = 3;
    g.lengthMs = 13000;
    return g;
}

// The table's scores as a spread of a million players: a fixed scramble of
// 0 .. 99999, many alike.
const char* kLoadSqlite =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %lld)"
    " INSERT INTO hall_games (digest, name, score, level, length_ms, recording)"
    " SELECT 'load-' || i, 'player ' || i, (i * 7919) %% 100000, 1 + i %% 9, 60000, 'a recording' FROM n;"
    "UPDATE hall_totals SET games = (SELECT count(*) FROM hall_games);"
    "DELETE FROM hall_bands;"
    "INSERT INTO hall_bands (band, games) SELECT score / 1000, count(*) FROM hall_games GROUP BY score / 1000;";
const char* kLoadPostgres =
    "INSERT INTO hall_games (digest, name, score, level, length_ms, recording)"
    " SELECT 'load-' || i, 'player ' || i, (i::bigint * 7919) %% 100000, 1 + i %% 9, 60000, 'a recording'"
    " FROM generate_series(1, %lld) AS i;"
    "UPDATE hall_totals SET games = (SELECT count(*) FROM hall_games);"
    "DELETE FROM hall_bands;"
    "INSERT INTO hall_bands (band, games) SELECT score / 1000, count(*) FROM hall_games GROUP BY score / 1000;";

std::string format(const char* pattern, long long rows) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, pattern, rows);
    return buf;
}

struct Latency {
    double medianUs = 0, p99Us = 0;
};

Latency firstPage(Store& store, double seconds) {
    std::vector<double> us;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && us.size() < 200000) {
        const auto t0 = Clock::now();
        const auto page = store.page(0, 20);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (page.entries.size() != 20) throw std::runtime_error("the first page is not 20 entries");
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// One entry by id, its rank counted: ids spread over the whole table.
Latency oneEntry(Store& store, long long rows, double seconds) {
    std::vector<double> us;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (long long i = 0; Clock::now() < end && us.size() < 200000; ++i) {
        const std::int64_t id = 1 + (i * 104729) % rows;
        const auto t0 = Clock::now();
        const auto e = store.entry(id);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (!e) throw std::runtime_error("no entry " + std::to_string(id));
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// Adds of distinct games by kThreadsPerStore threads on one store for the
// given time (at most `most` each); returns how many were entered.
long long addFor(Store& store, const std::string& tag, double seconds, long long most) {
    std::atomic<long long> entered{0};
    std::vector<std::thread> threads;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (int t = 0; t < kThreadsPerStore; ++t)
        threads.emplace_back([&, t] {
            for (long long i = 0; i < most && Clock::now() < end; ++i) {
                const std::string key = tag + "-" + std::to_string(t) + "-" + std::to_string(i);
                if (store.add(game(key, static_cast<int>((i * 31 + t) % 100000))).created) ++entered;
            }
        });
    for (auto& th : threads) th.join();
    return entered;
}

// Two stores in two processes at once on one database; returns the sum.
long long addFromTwoProcesses(const std::string& database, double seconds, long long most) {
    int fds[2][2];
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        if (pipe(fds[p]) != 0) throw std::runtime_error("pipe");
        pids[p] = fork();
        if (pids[p] == 0) {
            long long n = -1;
            try {
                auto store = programs::hall::openStore(database);
                n = addFor(*store, "proc" + std::to_string(p), seconds, most);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "process %d: %s\n", p, e.what());
            }
            if (write(fds[p][1], &n, sizeof n) != sizeof n) _exit(2);
            _exit(0);
        }
        close(fds[p][1]);
    }
    long long sum = 0;
    for (int p = 0; p < 2; ++p) {
        long long n = -1;
        if (read(fds[p][0], &n, sizeof n) != sizeof n || n < 0) throw std::runtime_error("a writer failed");
        close(fds[p][0]);
        waitpid(pids[p], nullptr, 0);
        sum += n;
    }
    return sum;
}

void measure(const char* name, const std::string& database, const std::function<void()>& load, long long rows,
             double seconds, bool twoProcesses) {
    programs::hall::openStore(database);  // the schema
    const auto t0 = Clock::now();
    load();
    const double loadS = std::chrono::duration<double>(Clock::now() - t0).count();
    auto store = programs::hall::openStore(database);
    if (store->page(0, 1).total != rows) throw std::runtime_error("the load did not make the rows");
    store->page(0, 20);  // warm
    const Latency l = firstPage(*store, seconds);
    std::printf("%-10s  %lld rows loaded in %.1f s\n", name, rows, loadS);
    std::printf("%-10s  first page (limit 20): median %.0f us, p99 %.0f us\n", name, l.medianUs, l.p99Us);
    const Latency e = oneEntry(*store, rows, seconds);
    std::printf("%-10s  one entry with its rank: median %.0f us, p99 %.0f us\n", name, e.medianUs, e.p99Us);

    long long before = store->page(0, 1).total;
    const auto a0 = Clock::now();
    const long long one = addFor(*store, "one", seconds, 100000);
    const double oneS = std::chrono::duration<double>(Clock::now() - a0).count();
    long long after = store->page(0, 1).total;
    std::printf("%-10s  adds, one store x %d threads: %.0f a second (%lld in %.1f s; count %s)\n", name,
                kThreadsPerStore, one / oneS, one, oneS, after - before == one ? "checked" : "WRONG");
    if (!twoProcesses) return;
    before = after;
    const auto b0 = Clock::now();
    const long long two = addFromTwoProcesses(database, seconds, 100000);
    const double twoS = std::chrono::duration<double>(Clock::now() - b0).count();
    after = store->page(0, 1).total;
    std::printf("%-10s  adds, two processes x %d threads: %.0f a second (%lld in %.1f s; count %s)\n", name,
                kThreadsPerStore, two / twoS, two, twoS, after - before == two ? "checked" : "WRONG");
}

}  // namespace

int main(int argc, char** argv) {
    long long rows = 1000000;
    double seconds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    }
    try {
        support::ScratchDir dir("hall-bench");
        const std::string file = dir.file("hall.sqlite");
        measure("SQLite", file,
                [&] {
                    sqlite3* db = nullptr;
                    sqlite3_open(file.c_str(), &db);
                    char* error = nullptr;
                    if (sqlite3_exec(db, format(kLoadSqlite, rows).c_str(), nullptr, nullptr, &error) != SQLITE_OK)
                        throw std::runtime_error(error);
                    sqlite3_close(db);
                },
                rows, seconds, true);

        if (support::PgCluster::binDir().empty()) {
            std::printf("PostgreSQL  not measured: no server in /usr/lib/postgresql/*/bin\n");
            return 0;
        }
        support::PgCluster cluster(true);
        cluster.createDatabase("bench");
        measure("PostgreSQL", cluster.url("bench"), [&] {
                    cluster.sql("bench", format(kLoadPostgres, rows));
                    cluster.sql("bench", "VACUUM ANALYZE hall_games");
                }, rows,
                seconds, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hall_store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
