// The hall's table in one SQLite file.
//
// One connection behind a mutex serves every worker thread. A request's
// work here is tens of microseconds, far below its HTTP and replay; one
// connection means our own threads never meet SQLITE_BUSY among
// themselves (only another process on the same file can make one wait,
// and the busy timeout bounds that), and each statement is prepared once.
//
// The file is in WAL mode with synchronous=FULL: a game answered as entered
// is on the disk, a crash at any moment leaves the last whole transaction.
#include "programs/hall/store_sqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

#include "programs/hall/schema.h"

namespace programs::hall {

namespace {

constexpr int kBusyMs = 5000;

// Words for a failure the client sees (a 503's text); the library's own
// message follows for the log.
std::string unavailableWords(sqlite3* db, int rc) {
    const char* what = "the database failed";
    switch (rc & 0xff) {
        case SQLITE_FULL: what = "the database's disk is full"; break;
        case SQLITE_IOERR: what = "the database's disk failed to read or write"; break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: what = "the database is busy (another writer held it too long)"; break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN: what = "the database file cannot be written"; break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: what = "the database file is damaged"; break;
        default: break;
    }
    std::string words = what;
    if (db != nullptr) words += std::string(" (") + sqlite3_errmsg(db) + ")";
    return words;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        if (rc != SQLITE_OK) throw StoreUnavailable(unavailableWords(db, rc));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A prepared statement in use: bound, stepped, and reset when it goes, so
// that it holds no read lock past its use.
class Use {
public:
    Use(sqlite3* db, const Statement& s) : db_(db), s_(s.get()) {}
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Use& bind(int i, std::string_view v) {
        check(sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreUnavailable(unavailableWords(db_, rc));
    }
    bool null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col)));
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw StoreUnavailable(unavailableWords(db_, rc));
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
};

// An entry's columns in the order every reading statement gives them.
#define HALL_ENTRY_COLUMNS "id, name, score, level, length_ms, created"
// 1 + the games of the bands above, + those above in its own band, + the
// earlier ones of the same score.
#define HALL_RANK_OF(g)                                                                      \
    "1 + (SELECT COALESCE(sum(games), 0) FROM hall_bands WHERE band > " g                    \
    ".score / 1000)"                                                                         \
    " + (SELECT count(*) FROM hall_games AS b WHERE b.score > " g ".score AND b.score < (" g \
    ".score / 1000 + 1) * 1000)"                                                             \
    " + (SELECT count(*) FROM hall_games AS b WHERE b.score = " g ".score AND b.id < " g ".id)"

static_assert(schema::kBand == 1000, "the statements here name the band's width");

Entry entryFrom(const Use& row, int first) {
    Entry e;
    e.id = row.integer(first);
    e.name = row.text(first + 1);
    e.score = static_cast<int>(row.integer(first + 2));
    e.level = static_cast<int>(row.integer(first + 3));
    e.lengthMs = row.integer(first + 4);
    e.date = row.text(first + 5);
    return e;
}

class Connection {
public:
    explicit Connection(const std::string& file) {
        int rc = sqlite3_open_v2(
            file.c_str(), &db_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the hall's database " + file + ": " + why);
        }
        sqlite3_busy_timeout(db_, kBusyMs);
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return db_; }

    // For statements without values (the schema, transactions).
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    void execOrThrow(const char* sql) {
        int rc = exec(sql);
        if (rc != SQLITE_OK) throw StoreUnavailable(unavailableWords(db_, rc));
    }
    void rollbackIfOpen() {
        if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK");
    }

private:
    sqlite3* db_ = nullptr;
};

// Settings and the schema, at open: any failure is the operator's to read.
void prepareFile(Connection& c, const std::string& file) {
    auto fail = [&](const std::string& why) -> std::runtime_error {
        return std::runtime_error("the hall's database " + file + ": " + why);
    };
    // Two servers opening one new file at once: switching it to WAL, or
    // reading a WAL another is just making, can be refused at once as busy
    // without the busy handler's wait, so open waits here, as long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMs);
    auto busyAgain = [&](int rc) {
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    };
    // journal_mode is the first read of the file: a file that is not
    // SQLite's stops here.
    int rc = SQLITE_OK;
    std::string mode;
    do {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(c.get(), "PRAGMA journal_mode=WAL", -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        mode = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
        sqlite3_finalize(s);
    } while (busyAgain(rc));
    if ((rc & 0xff) == SQLITE_NOTADB) throw fail("not a hall database (not an SQLite file)");
    if (rc != SQLITE_ROW) throw fail(unavailableWords(c.get(), rc));
    if (mode != "wal") throw fail("cannot use write-ahead logging (journal mode " + mode + ")");
    if (c.exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;") != SQLITE_OK) throw fail(sqlite3_errmsg(c.get()));

    // Each step its own transaction; BEGIN IMMEDIATE makes two servers
    // opening one file at once take turns, the second finding the work
    // done.
    for (;;) {
        if (int begun = c.exec("BEGIN IMMEDIATE"); begun != SQLITE_OK) {
            if (busyAgain(begun)) continue;
            throw fail(unavailableWords(c.get(), begun));
        }
        try {
            bool haveVersion = false;
            bool otherTables = false;
            {
                Statement tables(c.get(), "SELECT name FROM sqlite_schema WHERE type = 'table'");
                Use t(c.get(), tables);
                while (t.step()) {
                    std::string name = t.text(0);
                    if (name == "hall_schema")
                        haveVersion = true;
                    else if (name.rfind("sqlite_", 0) != 0)
                        otherTables = true;
                }
            }
            if (!haveVersion && otherTables) throw fail("not a hall database (it holds other tables)");
            int version = 0;
            if (haveVersion) {
                Statement v(c.get(), "SELECT version FROM hall_schema");
                Use u(c.get(), v);
                if (!u.step()) throw fail("not a hall database (its version is missing)");
                version = static_cast<int>(u.integer(0));
            } else {
                c.execOrThrow(schema::kVersionTableSqlite);
                c.execOrThrow("INSERT INTO hall_schema (version) VALUES (0)");
            }
            if (version > schema::kVersion)
                throw fail("made by a newer gobbla-hall (schema version " + std::to_string(version) +
                           ", this one knows " + std::to_string(schema::kVersion) + ")");
            if (version == schema::kVersion) {
                c.execOrThrow("COMMIT");
                return;
            }
            c.execOrThrow(schema::kSteps[static_cast<std::size_t>(version)].sqlite);
            Statement set(c.get(), "UPDATE hall_schema SET version = ?1");
            Use(c.get(), set).bind(1, std::int64_t{version + 1}).step();
            c.execOrThrow("COMMIT");
        } catch (const StoreUnavailable& e) {
            const int why = sqlite3_errcode(c.get());
            c.rollbackIfOpen();
            if (busyAgain(why)) continue;
            throw fail(e.what());
        } catch (...) {
            c.rollbackIfOpen();
            throw;
        }
    }
}

// The connection once the file is ready: set up and migrated, before any
// statement is prepared on it.
struct HallFile : Connection {
    explicit HallFile(const std::string& file) : Connection(file) { prepareFile(*this, file); }
};

class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& file)
        : c_(file),
          insert_(c_.get(),
                  "INSERT INTO hall_games (digest, name, score, level, length_ms, recording)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (digest) DO NOTHING"),
          count_(c_.get(), "UPDATE hall_totals SET games = games + 1"),
          band_(c_.get(),
                "INSERT INTO hall_bands (band, games) VALUES (?1 / 1000, 1)"
                " ON CONFLICT (band) DO UPDATE SET games = games + 1"),
          byDigest_(c_.get(),
                    "SELECT " HALL_ENTRY_COLUMNS ", " HALL_RANK_OF("g") " FROM hall_games AS g WHERE digest = ?1"),
          byId_(c_.get(), "SELECT " HALL_ENTRY_COLUMNS ", " HALL_RANK_OF("g") " FROM hall_games AS g WHERE id = ?1"),
          recording_(c_.get(), "SELECT recording FROM hall_games WHERE id = ?1"),
          cast_(c_.get(), "SELECT asciicast FROM hall_casts WHERE game_id = ?1"),
          keepCast_(c_.get(),
                    "INSERT INTO hall_casts (game_id, asciicast) SELECT ?1, ?2"
                    " WHERE EXISTS (SELECT 1 FROM hall_games WHERE id = ?1) ON CONFLICT (game_id) DO NOTHING"),
          page_(c_.get(), "SELECT t.games, g.* FROM hall_totals AS t LEFT JOIN (SELECT " HALL_ENTRY_COLUMNS
                          " FROM hall_games ORDER BY score DESC, id ASC LIMIT ?1 OFFSET ?2) AS g"
                          " ORDER BY g.score DESC, g.id ASC"),
          ping_(c_.get(), "SELECT version FROM hall_schema") {}

    Added add(const NewEntry& game) override {
        for (const std::string* text : {&game.name, &game.recording, &game.digest}) schema::requireKeepable(*text);
        std::lock_guard lock(mutex_);
        try {
            c_.execOrThrow("BEGIN IMMEDIATE");
            Added added;
            {
                Use ins(c_.get(), insert_);
                ins.bind(1, game.digest).bind(2, game.name).bind(3, std::int64_t{game.score});
                ins.bind(4, std::int64_t{game.level}).bind(5, game.lengthMs).bind(6, game.recording);
                ins.step();
                added.created = sqlite3_changes(c_.get()) == 1;
            }
            if (added.created) {
                Use(c_.get(), count_).step();
                Use(c_.get(), band_).bind(1, std::int64_t{game.score}).step();
            }
            {
                Use read(c_.get(), byDigest_);
                read.bind(1, game.digest);
                if (!read.step()) throw StoreUnavailable("the database lost the game it was entering");
                added.entry = entryFrom(read, 0);
                added.entry.rank = read.integer(6);
            }
            c_.execOrThrow("COMMIT");
            return added;
        } catch (...) {
            c_.rollbackIfOpen();
            throw;
        }
    }

    std::optional<Entry> entry(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Use read(c_.get(), byId_);
        read.bind(1, id);
        if (!read.step()) return std::nullopt;
        Entry e = entryFrom(read, 0);
        e.rank = read.integer(6);
        return e;
    }

    std::optional<std::string> recording(std::int64_t id) override { return one(recording_, id); }
    std::optional<std::string> cast(std::int64_t id) override { return one(cast_, id); }

    void keepCast(std::int64_t id, const std::string& cast) override {
        schema::requireKeepable(cast);
        std::lock_guard lock(mutex_);
        Use(c_.get(), keepCast_).bind(1, id).bind(2, cast).step();
    }

    Page page(std::int64_t offset, std::int64_t limit) override {
        if (offset < 0) offset = 0;
        if (limit < 0) limit = 0;
        std::lock_guard lock(mutex_);
        Use read(c_.get(), page_);
        read.bind(1, limit).bind(2, offset);
        Page p;
        while (read.step()) {
            p.total = read.integer(0);
            if (read.null(1)) continue;  // no entries here: the total alone
            Entry e = entryFrom(read, 1);
            e.rank = offset + 1 + static_cast<std::int64_t>(p.entries.size());
            p.entries.push_back(std::move(e));
        }
        return p;
    }

    void ping() override {
        std::lock_guard lock(mutex_);
        Use read(c_.get(), ping_);
        if (!read.step()) throw StoreUnavailable("the database has lost its version");
    }

private:
    std::optional<std::string> one(const Statement& s, std::int64_t id) {
        std::lock_guard lock(mutex_);
        Use read(c_.get(), s);
        read.bind(1, id);
        if (!read.step()) return std::nullopt;
        return read.text(0);
    }

    std::mutex mutex_;
    HallFile c_;
    Statement insert_, count_, band_, byDigest_, byId_, recording_, cast_, keepCast_, page_, ping_;
};

#undef HALL_ENTRY_COLUMNS
#undef HALL_RANK_OF

}  // namespace

std::unique_ptr<Store> openSqlite(const std::string& file) {
    try {
        return std::make_unique<SqliteStore>(file);
    } catch (const StoreUnavailable& e) {
        throw std::runtime_error("the hall's database " + file + ": " + e.what());
    }
}

}  // namespace programs::hall
