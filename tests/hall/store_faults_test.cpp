// The hall's table against what goes wrong: databases of other versions
// and other programs, a full disk, a database that goes away and comes
// back.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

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
    EXPECT_EQ(rawSql("SELECT version FROM hall_schema"), "2\n");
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
        {"a table of ours without a version", "CREATE TABLE hall_games (id integer, what text); INSERT INTO hall_games VALUES (1, 'x')",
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

}  // namespace
}  // namespace hall_tests
