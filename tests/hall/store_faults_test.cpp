// The hall's table against what goes wrong: databases of other versions
// and other programs, a full disk, a database that goes away and comes
// back.
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "programs/hall/store_postgres.h"
#include "tests/hall/store_fixture.h"

namespace hall_tests {
namespace {

using programs::hall::NewEntry;
using programs::hall::StoreUnavailable;

NewEntry game(const std::string& key, int score, std::size_t recordingBytes = 0) {
    NewEntry g;
    g.name = "player " + key;
    g.recording = "# " + key + "\n" + std::string(recordingBytes, 'r') + "\n9000 end\n";
    g.digest = "digest-" + key;
    g.score = score;
    g.level = 1;
    g.lengthMs = 9000;
    return g;
}

// The first schema, as a server of that version left a database: games and
// their order, no casts, no count.
TEST_P(StoreTest, ADatabaseOfTheFirstVersionIsMigrated) {
    if (GetParam() == Kind::sqlite) {
        rawSql(
            "CREATE TABLE hall_schema (version INTEGER NOT NULL); INSERT INTO hall_schema VALUES (1);"
            "CREATE TABLE hall_games (id INTEGER PRIMARY KEY AUTOINCREMENT, digest TEXT NOT NULL UNIQUE,"
            " name TEXT NOT NULL, score INTEGER NOT NULL, level INTEGER NOT NULL, length_ms INTEGER NOT NULL,"
            " created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')), recording TEXT NOT NULL);"
            "CREATE INDEX hall_ranking ON hall_games (score DESC, id ASC);");
    } else {
        rawSql(
            "CREATE TABLE hall_schema (version integer NOT NULL); INSERT INTO hall_schema VALUES (1);"
            "CREATE TABLE hall_games (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, digest text NOT NULL UNIQUE,"
            " name text NOT NULL, score integer NOT NULL, level integer NOT NULL, length_ms bigint NOT NULL,"
            " created timestamptz NOT NULL DEFAULT now(), recording text NOT NULL);"
            "CREATE INDEX hall_ranking ON hall_games (score DESC, id ASC);");
    }
    rawSql(
        "INSERT INTO hall_games (digest, name, score, level, length_ms, recording) VALUES"
        " ('d1', 'old one', 100, 1, 5000, 'r1'), ('d2', 'old two', 300, 2, 6000, 'r2'),"
        " ('d3', 'old three', 200, 1, 7000, 'r3')");

    auto store = open();
    EXPECT_EQ(rawSql("SELECT version FROM hall_schema"), "3\n");
    const auto page = store->page(0, 10);
    EXPECT_EQ(page.total, 3);
    ASSERT_EQ(page.entries.size(), 3u);
    EXPECT_EQ(page.entries[0].name, "old two");
    EXPECT_EQ(page.entries[2].name, "old one");
    const std::int64_t id = page.entries[0].id;
    EXPECT_EQ(store->recording(id), "r2");
    store->keepCast(id, "cast");
    EXPECT_EQ(store->cast(id), "cast");
    EXPECT_EQ(store->add(game("new", 250)).entry.rank, 2);
    EXPECT_EQ(store->page(0, 10).total, 4);
    // Opening it again finds nothing to do.
    store.reset();
    EXPECT_EQ(open()->page(0, 10).total, 4);
}

// Databases that are not the hall's, or are a newer hall's: refused with
// words for the operator, and left as they were.
TEST_P(StoreTest, ADatabaseNotOursIsRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        const char* make;
        const char* check;
        const char* words;
        bool sqliteOnly;
    };
    const Case cases[] = {
        {"a table of ours without a version",
         "CREATE TABLE hall_games (id integer, what text); INSERT INTO hall_games VALUES (1, 'x')",
         "SELECT what FROM hall_games", "not a hall database", false},
        {"a newer hall's", "CREATE TABLE hall_schema (version integer NOT NULL); INSERT INTO hall_schema VALUES (99)",
         "SELECT version FROM hall_schema", "newer", false},
        {"another program's", "CREATE TABLE users (id integer, name text); INSERT INTO users VALUES (7, 'ann')",
         "SELECT id, name FROM users", "not a hall database", true},
    };
    for (const Case& c : cases) {
        if (c.sqliteOnly && GetParam() != Kind::sqlite) continue;
        SCOPED_TRACE(c.what);
        database_ = freshDatabase(&name_);
        rawSql(c.make);
        const std::string before = rawSql(c.check);
        try {
            open();
            ADD_FAILURE() << "opened";
        } catch (const StoreUnavailable& e) {
            ADD_FAILURE() << "refused as unavailable, not as the operator's mistake: " << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        EXPECT_EQ(rawSql(c.check), before);
        // Nothing of the hall's was made in it.
        EXPECT_EQ(rawSql(GetParam() == Kind::sqlite ? "SELECT count(*) FROM sqlite_schema WHERE name = 'hall_casts'"
                                                    : "SELECT count(*) FROM pg_tables WHERE tablename = 'hall_casts'"),
                  "0\n");
    }
}

TEST(SqliteStore, AFileNotSqlitesIsRefusedAndLeftAlone) {
    support::ScratchDir dir("hall-store");
    const std::string text = "name,score\nann,100\n";
    dir.write("scores.csv", text);
    try {
        programs::hall::openStore(dir.file("scores.csv"));
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("not a hall database"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("scores.csv"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dir.read("scores.csv"), text);
}

// A full disk, made by the file size limit (writes past it fail with
// EFBIG, as past the end of a disk): the add that does not fit is refused
// as unavailable, the table keeps every game before it, and once there is
// room again the service is back.
TEST(SqliteStore, AFullDiskRefusesTheAddAndKeepsTheTable) {
    support::ScratchDir dir("hall-store");
    const std::string file = dir.file("hall.sqlite");
    auto store = programs::hall::openStore(file);
    for (int i = 0; i < 3; ++i) store->add(game("before" + std::to_string(i), i));

    std::uintmax_t largest = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) largest = std::max(largest, e.file_size());

    struct Limit {
        rlimit old{};
        void (*oldHandler)(int) = nullptr;
        explicit Limit(rlim_t bytes) {
            getrlimit(RLIMIT_FSIZE, &old);
            oldHandler = signal(SIGXFSZ, SIG_IGN);
            rlimit now = old;
            now.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &now);
        }
        ~Limit() {
            setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, oldHandler);
        }
    };
    int entered = 0;
    std::string refusal;
    {
        const Limit limit(largest + 256 * 1024);
        for (int i = 0; i < 200 && refusal.empty(); ++i) {
            try {
                store->add(game("during" + std::to_string(i), 1000 + i, 64 * 1024));
                ++entered;
            } catch (const StoreUnavailable& e) {
                refusal = e.what();
            }
        }
        ASSERT_FALSE(refusal.empty()) << "the limit never stopped a write";
        EXPECT_NE(refusal.find("disk"), std::string::npos) << refusal;
        // Reads still answer while the disk is full.
        EXPECT_EQ(store->page(0, 500).total, 3 + entered);
    }
    const auto page = store->page(0, 500);
    EXPECT_EQ(page.total, 3 + entered);
    EXPECT_EQ(page.entries.size(), static_cast<std::size_t>(3 + entered));
    // The refused game is not there; with room again it goes in.
    const auto retry = store->add(game("during" + std::to_string(entered), 1000 + entered, 64 * 1024));
    EXPECT_TRUE(retry.created);
    store.reset();
    auto again = programs::hall::openStore(file);
    EXPECT_EQ(again->page(0, 500).total, 4 + entered);
}

// PostgreSQL's own faults, on the shared cluster.
class PostgresTest : public StoreTest {};

// The server stopped under a load of adds and reads, then started again:
// meanwhile every request is refused as unavailable in words, none hangs
// and none fails otherwise; after, service comes back by itself, and every
// game answered as entered is there once.
TEST_P(PostgresTest, ARestartIsUnavailableMeanwhileAndServedAfter) {
    auto store = open();
    constexpr int kThreads = 3;
    std::mutex m;
    std::condition_variable changed;
    int phase = 0;  // 0 up, 1 stopped, 2 starting again
    struct Seen {
        int ok[3] = {0, 0, 0};
        int unavailable[3] = {0, 0, 0};
    };
    std::vector<Seen> seen(kThreads);
    std::vector<std::string> acknowledged, otherErrors, words;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !done; ++i) {
                const std::string key = "load-" + std::to_string(t) + "-" + std::to_string(i);
                std::string failure;
                bool unavailable = false;
                try {
                    if (i % 2 == 0) {
                        store->add(game(key, i));
                    } else {
                        store->page(0, 20);
                    }
                } catch (const StoreUnavailable& e) {
                    unavailable = true;
                    failure = e.what();
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                std::lock_guard lock(m);
                if (unavailable) {
                    ++seen[static_cast<std::size_t>(t)].unavailable[phase];
                    if (words.size() < 5) words.push_back(failure);
                } else if (!failure.empty()) {
                    otherErrors.push_back(failure);
                } else {
                    ++seen[static_cast<std::size_t>(t)].ok[phase];
                    if (i % 2 == 0) acknowledged.push_back(key);
                }
                changed.notify_all();
            }
        });
    }
    auto waitFor = [&](auto every, const char* what) {
        std::unique_lock lock(m);
        const bool met = changed.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const Seen& s : seen)
                if (!every(s)) return false;
            return true;
        });
        EXPECT_TRUE(met) << "no thread " << what << " within a minute";
    };
    waitFor([](const Seen& s) { return s.ok[0] >= 5; }, "served before the restart");
    cluster_->stop();
    {
        std::lock_guard lock(m);
        phase = 1;
    }
    waitFor([](const Seen& s) { return s.unavailable[1] >= 3; }, "was refused while the server was down");
    EXPECT_THROW(store->ping(), StoreUnavailable);
    {
        // The server answers before its start returns: from here on,
        // service counts as after.
        std::lock_guard lock(m);
        phase = 2;
    }
    cluster_->start();
    waitFor([](const Seen& s) { return s.ok[2] >= 5; }, "was served again");
    done = true;
    for (auto& th : threads) th.join();

    EXPECT_TRUE(otherErrors.empty()) << otherErrors.front();
    for (const std::string& w : words) EXPECT_NE(w.find("not answering"), std::string::npos) << w;
    for (const Seen& s : seen) EXPECT_EQ(s.ok[1], 0) << "served while the server was down";
    store->ping();
    const auto page = store->page(0, 100000);
    EXPECT_EQ(page.total, static_cast<std::int64_t>(page.entries.size()));
    std::set<std::string> present;
    for (const auto& e : page.entries) EXPECT_TRUE(present.insert(e.name).second) << e.name;
    for (const std::string& key : acknowledged) EXPECT_EQ(present.count("player " + key), 1u) << key;

    // A restart while the pool's connections stand idle: the first request
    // after it finds its connection dead before sending a word, and is
    // served on a fresh one.
    cluster_->stop();
    cluster_->start();
    EXPECT_EQ(store->page(0, 1).total, page.total);
}

// More threads than the pool's connections: every request is served, and
// the database sees no more connections than the pool's bound.
TEST_P(PostgresTest, ThePoolIsBoundedAndServesMoreThreads) {
    auto store = open();
    constexpr int kThreads = 16;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                try {
                    store->add(game("pool-" + std::to_string(t) + "-" + std::to_string(i), i));
                    store->page(0, 20);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(store->page(0, 1).total, kThreads * 10);
    const int connections =
        std::stoi(rawSql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                         "application_name = 'gobbla-hall'"));
    EXPECT_GE(connections, 1);
    EXPECT_LE(connections, 8);
}

INSTANTIATE_TEST_SUITE_P(Stores, PostgresTest, testing::Values(Kind::postgres), kindName);

TEST(PostgresStore, APasswordIsNeverShown) {
    struct Case {
        const char* url;
        const char* masked;
    };
    const Case cases[] = {
        {"postgresql://hall:s3cret@db.example:5432/hall", "postgresql://hall:***@db.example:5432/hall"},
        {"postgres://hall:p%40ss@db/hall?sslmode=require", "postgres://hall:***@db/hall?sslmode=require"},
        {"postgresql://db/hall?user=hall&password=s3cret&sslmode=require",
         "postgresql://db/hall?user=hall&password=***&sslmode=require"},
        {"postgresql://hall@db/hall", "postgresql://hall@db/hall"},
        {"postgresql:///hall?host=/run/postgresql", "postgresql:///hall?host=/run/postgresql"},
    };
    for (const Case& c : cases) EXPECT_EQ(programs::hall::maskedUrl(c.url), c.masked) << c.url;

    // A server that is not there: the operator reads where, never the
    // password.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    close(fd);  // nobody listens there now
    const std::string url = "postgresql://hall:Very-s3cret@127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/hall";
    try {
        programs::hall::openStore(url);
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("Very-s3cret"), std::string::npos) << what;
        EXPECT_NE(what.find("hall:***@127.0.0.1"), std::string::npos) << what;
    }
}

}  // namespace
}  // namespace hall_tests
