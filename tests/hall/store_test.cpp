// The hall's table, one list of behaviours run on both stores.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "tests/hall/store_fixture.h"

namespace hall_tests {
namespace {

using programs::hall::Added;
using programs::hall::Entry;
using programs::hall::NewEntry;
using programs::hall::Page;
using programs::hall::StoreUnavailable;

// A verified game; its key makes its digest, so two games with one key are
// the same game.
NewEntry game(const std::string& key, int score, const std::string& name = "") {
    NewEntry g;
    g.name = name.empty() ? "player " + key : name;
    g.recording = "# gobbla recording " + key + "\n500 right\n9000 end\n";
    g.digest = "digest-" + key;
    g.score = score;
    g.level = 1 + score % 7;
    g.lengthMs = 9000 + score;
    return g;
}

std::vector<std::int64_t> ids(const Page& p) {
    std::vector<std::int64_t> out;
    for (const Entry& e : p.entries) out.push_back(e.id);
    return out;
}

TEST_P(StoreTest, RanksByScoreThenTheEarlierEntry) {
    auto store = open();
    const std::vector<int> scores{300, 500, 300, 800, 500};
    std::vector<Added> added;
    for (std::size_t i = 0; i < scores.size(); ++i) added.push_back(store->add(game(std::to_string(i), scores[i])));
    for (const Added& a : added) EXPECT_TRUE(a.created);
    // Each rank as it stood when the game came in.
    EXPECT_EQ(added[0].entry.rank, 1);
    EXPECT_EQ(added[1].entry.rank, 1);
    EXPECT_EQ(added[2].entry.rank, 3);  // below 500, after the earlier 300
    EXPECT_EQ(added[3].entry.rank, 1);
    EXPECT_EQ(added[4].entry.rank, 3);  // 800, the earlier 500, then it
    for (std::size_t i = 1; i < added.size(); ++i) EXPECT_GT(added[i].entry.id, added[i - 1].entry.id);

    const Page page = store->page(0, 10);
    EXPECT_EQ(page.total, 5);
    const std::vector<std::int64_t> order{added[3].entry.id, added[1].entry.id, added[4].entry.id, added[0].entry.id,
                                          added[2].entry.id};
    EXPECT_EQ(ids(page), order);
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        EXPECT_EQ(page.entries[i].rank, static_cast<std::int64_t>(i + 1));
        const auto one = store->entry(page.entries[i].id);
        ASSERT_TRUE(one.has_value());
        EXPECT_EQ(one->rank, page.entries[i].rank);
    }
}

// Scores far apart and at the edges of thousands, ties among them: every
// rank is 1 + the games with a higher score or the same score entered
// earlier, counted here one by one.
TEST_P(StoreTest, RanksHoldAcrossTheWholeRangeOfScores) {
    auto store = open();
    const std::vector<int> scores{0, 999, 1000, 1001, 2500, 12000, 1000, 999, 0, 1999, 2000, 3333360, 12000, 1};
    std::vector<Entry> added;
    for (std::size_t i = 0; i < scores.size(); ++i)
        added.push_back(store->add(game("s" + std::to_string(i), scores[i])).entry);
    for (const Entry& e : added) {
        std::int64_t rank = 1;
        for (const Entry& o : added) rank += o.score > e.score || (o.score == e.score && o.id < e.id);
        EXPECT_EQ(store->entry(e.id)->rank, rank) << "score " << e.score;
    }
    const Page p = store->page(0, 100);
    ASSERT_EQ(p.entries.size(), scores.size());
    for (std::size_t i = 0; i < p.entries.size(); ++i)
        EXPECT_EQ(store->entry(p.entries[i].id)->rank, static_cast<std::int64_t>(i + 1));
}

TEST_P(StoreTest, TheSameGameTwiceIsOneEntry) {
    auto store = open();
    const Added first = store->add(game("a", 700, "first"));
    store->add(game("b", 900));
    // The same recording under another name and claim: the one entered.
    NewEntry again = game("a", 100, "second");
    const Added second = store->add(again);
    EXPECT_TRUE(first.created);
    EXPECT_FALSE(second.created);
    EXPECT_EQ(second.entry.id, first.entry.id);
    EXPECT_EQ(second.entry.name, "first");
    EXPECT_EQ(second.entry.score, 700);
    EXPECT_EQ(second.entry.rank, 2);
    EXPECT_EQ(store->page(0, 10).total, 2);
}

TEST_P(StoreTest, PagesCountFromTheTop) {
    auto store = open();
    EXPECT_EQ(store->page(0, 20).total, 0);
    EXPECT_TRUE(store->page(0, 20).entries.empty());
    for (int i = 0; i < 25; ++i) store->add(game(std::to_string(i), 1000 - 10 * i));

    struct Case {
        std::int64_t offset, limit;
        std::size_t count;
    };
    for (const Case c : {Case{0, 10, 10}, Case{20, 10, 5}, Case{24, 1, 1}, Case{25, 10, 0}, Case{100, 10, 0},
                         Case{0, 0, 0}, Case{0, 100, 25}}) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " limit " + std::to_string(c.limit));
        const Page p = store->page(c.offset, c.limit);
        EXPECT_EQ(p.total, 25);
        ASSERT_EQ(p.entries.size(), c.count);
        for (std::size_t i = 0; i < p.entries.size(); ++i) {
            const std::int64_t rank = c.offset + 1 + static_cast<std::int64_t>(i);
            EXPECT_EQ(p.entries[i].rank, rank);
            EXPECT_EQ(p.entries[i].score, 1000 - 10 * (rank - 1));  // scores fall by 10 a place
        }
    }
}

TEST_P(StoreTest, AnEntryItsRecordingAndItsCast) {
    auto store = open();
    NewEntry g = game("x", 1234, "Zed");
    g.recording = "# a recording\r\n  with spaces \t\n500 up\n\n9000 end";
    g.level = 4;
    g.lengthMs = 987654321012;
    const std::time_t before = std::time(nullptr);
    const Added a = store->add(g);
    const std::time_t after = std::time(nullptr);

    const auto e = store->entry(a.entry.id);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, "Zed");
    EXPECT_EQ(e->score, 1234);
    EXPECT_EQ(e->level, 4);
    EXPECT_EQ(e->lengthMs, 987654321012);
    EXPECT_EQ(e->rank, 1);
    // The date as UTC, to the second, between the moments around the add.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(e->date, m, std::regex(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z)"))) << e->date;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = std::stoi(m[6]);
    const std::time_t when = timegm(&tm);
    EXPECT_GE(when, before - 1);
    EXPECT_LE(when, after + 1);
    EXPECT_EQ(a.entry.date, e->date);

    EXPECT_EQ(store->recording(a.entry.id), g.recording);
    EXPECT_FALSE(store->entry(a.entry.id + 1000).has_value());
    EXPECT_FALSE(store->recording(a.entry.id + 1000).has_value());

    // The cast: none until made, then the first one kept.
    EXPECT_FALSE(store->cast(a.entry.id).has_value());
    store->keepCast(a.entry.id, "{\"version\": 2}\n[0.5, \"o\", \"first\"]\n");
    store->keepCast(a.entry.id, "{\"version\": 2}\n[0.5, \"o\", \"second\"]\n");
    EXPECT_EQ(store->cast(a.entry.id), "{\"version\": 2}\n[0.5, \"o\", \"first\"]\n");
    // A cast for no entry is not kept.
    store->keepCast(a.entry.id + 1000, "stray");
    EXPECT_FALSE(store->cast(a.entry.id + 1000).has_value());
    store->ping();
}

TEST_P(StoreTest, NamesAreKeptByteForByte) {
    auto store = open();
    const std::vector<std::string> names{
        "Zoë",                                 // precomposed
        "Zoe\xcc\x88",                         // the same seen, a combining mark: another name
        "日本語の名前",                        // CJK
        "שלום עולם",                           // right to left
        "🎮 👾 player",                          // outside the BMP
        "Ωmega  two  spaces",                  // inner spaces kept
        "abcdefghijklmnopqrstuvwxyzABCDEF",    // 32 characters
        "ĀāĂăĄąĆćĈĉĊċČčĎďĐđĒēĔĕĖėĘęĚěĜĝĞğĠġ",  // 32 two-byte characters
    };
    std::map<std::int64_t, std::string> byId;
    for (std::size_t i = 0; i < names.size(); ++i)
        byId[store->add(game(std::to_string(i), 100, names[i])).entry.id] = names[i];
    for (const auto& [id, name] : byId) EXPECT_EQ(store->entry(id)->name, name);
    for (const Entry& e : store->page(0, 20).entries) EXPECT_EQ(e.name, byId.at(e.id));
}

// A NUL byte in any text is refused alike by both stores, and nothing of
// the game is kept.
TEST_P(StoreTest, ATextWithANulByteIsRefused) {
    auto store = open();
    const Added kept = store->add(game("kept", 10));
    const std::string nul("a\0b", 3);
    for (int field = 0; field < 3; ++field) {
        NewEntry g = game("nul" + std::to_string(field), 20);
        (field == 0 ? g.name : field == 1 ? g.recording : g.digest) += nul;
        EXPECT_THROW(store->add(g), std::invalid_argument) << "field " << field;
    }
    EXPECT_THROW(store->keepCast(kept.entry.id, nul), std::invalid_argument);
    EXPECT_FALSE(store->cast(kept.entry.id).has_value());
    EXPECT_EQ(store->page(0, 10).total, 1);
}

TEST_P(StoreTest, OpeningAgainKeepsTheTable) {
    std::int64_t id = 0;
    {
        auto store = open();
        id = store->add(game("kept", 42)).entry.id;
        store->keepCast(id, "cast");
    }
    auto again = open();
    EXPECT_EQ(again->page(0, 10).total, 1);
    EXPECT_EQ(again->entry(id)->name, "player kept");
    EXPECT_EQ(again->cast(id), "cast");
    // Two stores open on one database at once see each other's games.
    auto other = open();
    const Added b = other->add(game("other", 50));
    EXPECT_EQ(again->entry(b.entry.id)->rank, 1);
    EXPECT_FALSE(again->add(game("other", 50)).created);
    EXPECT_EQ(again->page(0, 10).total, 2);
}

// Two stores (two servers on one database), two threads each, adding the
// same games and games of their own at once.
TEST_P(StoreTest, TwoServersAtOnceLoseAndDoubleNothing) {
    constexpr int kShared = 40, kOwn = 20;
    std::vector<std::unique_ptr<programs::hall::Store>> stores;
    stores.push_back(open());
    stores.push_back(open());
    std::vector<std::map<std::string, std::int64_t>> seen(4);
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto& store = *stores[static_cast<std::size_t>(t / 2)];
            try {
                for (int i = 0; i < kShared + kOwn; ++i) {
                    const std::string key = i < kShared ? "shared-" + std::to_string((i * 7 + t * 13) % kShared)
                                                        : "own-" + std::to_string(t) + "-" + std::to_string(i);
                    seen[static_cast<std::size_t>(t)][key] = store.add(game(key, (i * 37) % 1000)).entry.id;
                }
            } catch (const std::exception& e) {
                errors[static_cast<std::size_t>(t)] = e.what();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");

    // Every thread saw one id for each game, the one the table holds.
    std::map<std::string, std::int64_t> all;
    for (const auto& s : seen)
        for (const auto& [key, id] : s) {
            auto [it, inserted] = all.emplace(key, id);
            EXPECT_EQ(it->second, id) << key;
        }
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kShared + 4 * kOwn));
    const Page p = stores[0]->page(0, 1000);
    EXPECT_EQ(p.total, kShared + 4 * kOwn);
    std::set<std::int64_t> tableIds;
    for (const Entry& e : p.entries) tableIds.insert(e.id);
    EXPECT_EQ(tableIds.size(), p.entries.size());
    for (const auto& [key, id] : all) EXPECT_EQ(tableIds.count(id), 1u) << key;
}

TEST_P(StoreTest, TwoServersStartingAtOnceMigrateOnce) {
    const std::string fresh = freshDatabase();
    std::vector<std::string> errors(2);
    std::vector<std::unique_ptr<programs::hall::Store>> stores(2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            try {
                stores[t] = programs::hall::openStore(fresh);
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    ASSERT_TRUE(stores[0] && stores[1]);
    stores[0]->add(game("one", 1));
    EXPECT_EQ(stores[1]->page(0, 10).total, 1);
}

// A writer killed with SIGKILL in the middle of its adds: what was
// answered is there, nothing is half there.
TEST_P(StoreTest, AWriterKilledMidwayLeavesNoHalfEntry) {
    open();  // made and migrated before the writers start
    const std::string big(256 * 1024, 'k');
    auto recordingOf = [&](const std::string& key) { return "# " + key + "\n" + big + "\n9000 end\n"; };
    std::set<std::string> answered;
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            try {
                auto store = programs::hall::openStore(database_);
                for (int i = 0;; ++i) {
                    const std::string key = "r" + std::to_string(round) + "-" + std::to_string(i);
                    NewEntry g = game(key, i);
                    g.recording = recordingOf(key);
                    store->add(g);
                    const std::string line = key + "\n";
                    if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
                }
            } catch (...) {
                _exit(2);
            }
        }
        close(fds[1]);
        // Killed once it has answered a few: by then it is in its next add.
        std::string got;
        int lines = 0;
        char buf[256];
        while (lines < 3) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i)
                if (buf[i] == '\n') ++lines;
            got.append(buf, static_cast<std::size_t>(n));
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        for (std::size_t from = 0, to; (to = got.find('\n', from)) != std::string::npos; from = to + 1)
            answered.insert(got.substr(from, to - from));
        ASSERT_GE(answered.size(), static_cast<std::size_t>(3 * (round + 1)));

        auto store = open();
        const Page p = store->page(0, 10000);
        EXPECT_EQ(p.total, static_cast<std::int64_t>(p.entries.size()));
        std::set<std::string> present;
        for (const Entry& e : p.entries) {
            const std::string key = e.name.substr(std::string("player ").size());
            present.insert(key);
            EXPECT_EQ(store->recording(e.id), recordingOf(key)) << key;
        }
        for (const std::string& key : answered) EXPECT_EQ(present.count(key), 1u) << key;
        // At most the one being written when killed is there unanswered.
        EXPECT_LE(present.size(), answered.size() + static_cast<std::size_t>(round + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(Kind::sqlite, Kind::postgres), kindName);

}  // namespace
}  // namespace hall_tests
