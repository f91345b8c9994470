// The hall's table on PostgreSQL, through libpq.
//
// libpq rather than libpqxx: it is the C library Debian's own client is
// built on (no second dependency), it throws nothing across a library's
// ABI, and the libpqxx Debian ships (6) is old. What C++ wants around it
// (a connection that finishes itself, a result that clears itself) is a
// few lines here.
//
// A small pool of connections (at most kMostConnections) serves the worker
// threads; each connection prepares every statement once, and values only
// ever travel as parameters. A connection found broken (the server
// restarted, the network cut) is dropped with every idle one beside it;
// the request it served gets StoreUnavailable, and the next request
// connects afresh, so service comes back with the database.
#include "programs/hall/store_postgres.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "programs/hall/schema.h"

namespace programs::hall {

namespace {

constexpr std::size_t kMostConnections = 8;
constexpr auto kWaitForConnection = std::chrono::seconds(10);
constexpr const char* kConnectTimeoutSeconds = "5";
// Every migration takes this lock first (pg_advisory_xact_lock), so that
// servers starting at once on one database migrate it one after another.
constexpr long long kMigrationLock = 0x676f62626c61;  // "gobbla"

constexpr const char* kNotAnswering = "the database is not answering";

// Where the passwords of a URL are: [from, to) of each, in its user part
// or as ?password=.
std::vector<std::pair<std::size_t, std::size_t>> passwordSpans(const std::string& url) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return out;
    const std::size_t from = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?", from), url.size());
    const std::size_t at = authorityEnd > from ? url.rfind('@', authorityEnd - 1) : std::string::npos;
    if (at != std::string::npos && at >= from) {
        const std::size_t colon = url.find(':', from);
        if (colon != std::string::npos && colon < at) out.emplace_back(colon + 1, at);
    }
    const std::size_t query = url.find('?', from);
    if (query != std::string::npos) {
        for (std::size_t p = query + 1; p < url.size();) {
            const std::size_t end = std::min(url.find('&', p), url.size());
            if (url.compare(p, 9, "password=") == 0) out.emplace_back(p + 9, end);
            p = end + 1;
        }
    }
    return out;
}

std::vector<std::string> passwordsIn(const std::string& url) {
    std::vector<std::string> out;
    for (const auto& [from, to] : passwordSpans(url)) out.push_back(url.substr(from, to - from));
    return out;
}

// Text with every password of url in it replaced by "***".
std::string scrubbed(std::string text, const std::string& url) {
    for (const std::string& password : passwordsIn(url)) {
        if (password.empty()) continue;
        for (std::size_t at; (at = text.find(password)) != std::string::npos;) text.replace(at, password.size(), "***");
    }
    return text;
}

// libpq's message, on one line.
std::string oneLine(const char* message) {
    std::string s = message == nullptr ? "" : message;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

struct Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* p) : r(p) {}
    ~Result() { PQclear(r); }
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&&) = delete;
    ExecStatusType status() const { return PQresultStatus(r); }
    int rows() const { return PQntuples(r); }
    bool null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
    }
    std::int64_t integer(int row, int col) const { return std::stoll(PQgetvalue(r, row, col)); }
    std::string sqlState() const {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return s == nullptr ? "" : s;
    }
};

// Parameters as text, the way libpq sends them.
class Params {
public:
    Params& add(std::string v) {
        values_.push_back(std::move(v));
        return *this;
    }
    Params& add(std::int64_t v) { return add(std::to_string(v)); }
    int count() const { return static_cast<int>(values_.size()); }
    std::vector<const char*> pointers() const {
        std::vector<const char*> p;
        for (const std::string& v : values_) p.push_back(v.c_str());
        return p;
    }
    std::vector<int> lengths() const {
        std::vector<int> l;
        for (const std::string& v : values_) l.push_back(static_cast<int>(v.size()));
        return l;
    }

private:
    std::vector<std::string> values_;
};

#define HALL_ENTRY_COLUMNS \
    "id, name, score, level, length_ms, to_char(created AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
// 1 + the games of the bands above, + those above in its own band, + the
// earlier ones of the same score.
#define HALL_RANK_OF(g)                                                                      \
    "1 + (SELECT COALESCE(sum(games), 0) FROM hall_bands WHERE band > " g                    \
    ".score / 1000)"                                                                         \
    " + (SELECT count(*) FROM hall_games AS b WHERE b.score > " g ".score AND b.score < (" g \
    ".score / 1000 + 1) * 1000)"                                                             \
    " + (SELECT count(*) FROM hall_games AS b WHERE b.score = " g ".score AND b.id < " g ".id)"

struct Prepared {
    const char* name;
    const char* sql;
};
// Every statement a connection prepares when it is made.
constexpr Prepared kStatements[] = {
    {"insert",
     "INSERT INTO hall_games (digest, name, score, level, length_ms, recording)"
     " VALUES ($1::text, $2::text, $3::integer, $4::integer, $5::bigint, $6::text)"
     " ON CONFLICT (digest) DO NOTHING RETURNING id"},
    {"count", "UPDATE hall_totals SET games = games + 1"},
    {"band",
     "INSERT INTO hall_bands (band, games) VALUES ($1::integer / 1000, 1)"
     " ON CONFLICT (band) DO UPDATE SET games = hall_bands.games + 1"},
    {"by_digest", "SELECT " HALL_ENTRY_COLUMNS ", " HALL_RANK_OF("g") " FROM hall_games AS g WHERE digest = $1::text"},
    {"by_id", "SELECT " HALL_ENTRY_COLUMNS ", " HALL_RANK_OF("g") " FROM hall_games AS g WHERE id = $1::bigint"},
    {"recording", "SELECT recording FROM hall_games WHERE id = $1::bigint"},
    {"cast", "SELECT asciicast FROM hall_casts WHERE game_id = $1::bigint"},
    {"keep_cast",
     "INSERT INTO hall_casts (game_id, asciicast) SELECT $1::bigint, $2::text"
     " WHERE EXISTS (SELECT 1 FROM hall_games WHERE id = $1::bigint) ON CONFLICT (game_id) DO NOTHING"},
    {"page", "SELECT t.games, g.* FROM hall_totals AS t LEFT JOIN LATERAL (SELECT " HALL_ENTRY_COLUMNS
             " AS created FROM hall_games ORDER BY score DESC, id ASC LIMIT $1::bigint OFFSET $2::bigint) AS g ON true"
             " ORDER BY g.score DESC, g.id ASC"},
    {"ping", "SELECT version FROM hall_schema"},
};

#undef HALL_ENTRY_COLUMNS
#undef HALL_RANK_OF

static_assert(schema::kBand == 1000, "the statements here name the band's width");

Entry entryFrom(const Result& r, int row, int first) {
    Entry e;
    e.id = r.integer(row, first);
    e.name = r.text(row, first + 1);
    e.score = static_cast<int>(r.integer(row, first + 2));
    e.level = static_cast<int>(r.integer(row, first + 3));
    e.lengthMs = r.integer(row, first + 4);
    e.date = r.text(row, first + 5);
    return e;
}

// Thrown inside the store when a connection broke, so that the pool drops
// it; it reaches the caller as StoreUnavailable.
struct Broken : StoreUnavailable {
    using StoreUnavailable::StoreUnavailable;
};

class Connection {
public:
    // Connects; nullptr and why when it cannot.
    static PGconn* connect(const std::string& url, std::string& why) {
        // Our defaults first: what the URL says overrides them, except the
        // encoding, which the store needs.
        const char* keys[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
        const char* values[] = {kConnectTimeoutSeconds, "gobbla-hall", url.c_str(), "UTF8", nullptr};
        PGconn* c = PQconnectdbParams(keys, values, 1);
        if (c != nullptr && PQstatus(c) == CONNECTION_OK) return c;
        why = scrubbed(oneLine(c == nullptr ? "out of memory" : PQerrorMessage(c)), url);
        PQfinish(c);
        return nullptr;
    }

    explicit Connection(PGconn* c) : c_(c) {}
    ~Connection() { PQfinish(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    PGconn* get() const { return c_; }
    bool broken() const { return PQstatus(c_) != CONNECTION_OK; }
    // Commands sent since the count was last reset (by the pool, at each
    // lease).
    int commands() const { return commands_; }
    void resetCommands() { commands_ = 0; }

    // A statement without values (transactions, the schema).
    void exec(const char* sql, ExecStatusType want = PGRES_COMMAND_OK) {
        ++commands_;
        Result r(PQexec(c_, sql));
        check(r, want);
    }
    Result prepared(const char* name, const Params& p, ExecStatusType want = PGRES_TUPLES_OK) {
        const auto values = p.pointers();
        const auto lengths = p.lengths();
        ++commands_;
        Result r(PQexecPrepared(c_, name, p.count(), values.data(), lengths.data(), nullptr, 0));
        check(r, want);
        return r;
    }
    Result params(const char* sql, const Params& p, ExecStatusType want = PGRES_TUPLES_OK) {
        const auto values = p.pointers();
        const auto lengths = p.lengths();
        ++commands_;
        Result r(PQexecParams(c_, sql, p.count(), nullptr, values.data(), lengths.data(), nullptr, 0));
        check(r, want);
        return r;
    }
    void prepareAll() {
        for (const Prepared& s : kStatements) {
            Result r(PQprepare(c_, s.name, s.sql, 0, nullptr));
            check(r, PGRES_COMMAND_OK);
        }
    }
    void rollbackIfOpen() {
        if (!broken() && PQtransactionStatus(c_) != PQTRANS_IDLE) PQclear(PQexec(c_, "ROLLBACK"));
    }

private:
    void check(const Result& r, ExecStatusType want) {
        if (r.r != nullptr && r.status() == want) return;
        if (r.r == nullptr || broken()) throw Broken(kNotAnswering);
        const std::string state = r.sqlState();
        const std::string message = oneLine(PQresultErrorField(r.r, PG_DIAG_MESSAGE_PRIMARY));
        // The server is going down or starting: as good as gone.
        if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) throw Broken(kNotAnswering);
        if (state == "53100") throw StoreUnavailable("the database's disk is full (" + message + ")");
        if (state.rfind("53", 0) == 0) throw StoreUnavailable("the database is out of room (" + message + ")");
        if (state == "57014") throw StoreUnavailable("the database took too long (" + message + ")");
        throw StoreUnavailable("the database failed (" + message + ")");
    }
    PGconn* c_;
    int commands_ = 0;
};

// Settings and the schema on the first connection: the operator reads any
// failure.
void migrate(Connection& c) {
    for (;;) {
        c.exec("BEGIN");
        try {
            c.params("SELECT pg_advisory_xact_lock($1::bigint)", Params().add(std::int64_t{kMigrationLock}));
            {
                Result r = c.params(
                    "SELECT to_regclass('hall_schema') IS NOT NULL, to_regclass('hall_games') IS NOT NULL,"
                    " to_regclass('hall_casts') IS NOT NULL",
                    Params());
                const bool haveVersion = r.text(0, 0) == "t";
                const bool haveTables = r.text(0, 1) == "t" || r.text(0, 2) == "t";
                if (!haveVersion && haveTables)
                    throw std::runtime_error("not a hall database (it holds the hall's tables without their version)");
                if (!haveVersion) {
                    c.exec(schema::kVersionTablePostgres);
                    c.exec("INSERT INTO hall_schema (version) VALUES (0)");
                }
            }
            Result v = c.params("SELECT version FROM hall_schema", Params());
            if (v.rows() != 1) throw std::runtime_error("not a hall database (its version is missing)");
            const int version = static_cast<int>(v.integer(0, 0));
            if (version > schema::kVersion)
                throw std::runtime_error("made by a newer gobbla-hall (schema version " + std::to_string(version) +
                                         ", this one knows " + std::to_string(schema::kVersion) + ")");
            if (version == schema::kVersion) {
                c.exec("COMMIT");
                return;
            }
            c.exec(schema::kSteps[static_cast<std::size_t>(version)].postgres);
            c.params("UPDATE hall_schema SET version = $1::integer", Params().add(std::int64_t{version + 1}),
                     PGRES_COMMAND_OK);
            c.exec("COMMIT");
        } catch (...) {
            c.rollbackIfOpen();
            throw;
        }
    }
}

class PostgresStore final : public Store {
public:
    explicit PostgresStore(std::string url) : url_(std::move(url)) {
        std::string why;
        PGconn* first = Connection::connect(url_, why);
        if (first == nullptr)
            throw std::runtime_error("cannot connect to the hall's database " + maskedUrl(url_) + ": " + why);
        auto c = std::make_unique<Connection>(first);
        try {
            migrate(*c);
            ready(*c);
        } catch (const std::exception& e) {
            throw std::runtime_error("the hall's database " + maskedUrl(url_) + ": " + scrubbed(e.what(), url_));
        }
        idle_.push_back(std::move(c));
        open_ = 1;
    }

    Added add(const NewEntry& game) override {
        for (const std::string* text : {&game.name, &game.recording, &game.digest}) schema::requireKeepable(*text);
        return run([&](Connection& c) {
            c.exec("BEGIN");
            try {
                Added added;
                Params p;
                p.add(game.digest).add(game.name).add(std::int64_t{game.score}).add(std::int64_t{game.level});
                p.add(game.lengthMs).add(game.recording);
                added.created = c.prepared("insert", p).rows() == 1;
                if (added.created) {
                    c.prepared("count", Params(), PGRES_COMMAND_OK);
                    c.prepared("band", Params().add(std::int64_t{game.score}), PGRES_COMMAND_OK);
                }
                Result r = c.prepared("by_digest", Params().add(game.digest));
                if (r.rows() != 1) throw StoreUnavailable("the database lost the game it was entering");
                added.entry = entryFrom(r, 0, 0);
                added.entry.rank = r.integer(0, 6);
                c.exec("COMMIT");
                return added;
            } catch (...) {
                c.rollbackIfOpen();
                throw;
            }
        });
    }

    std::optional<Entry> entry(std::int64_t id) override {
        return run([&](Connection& c) -> std::optional<Entry> {
            Result r = c.prepared("by_id", Params().add(id));
            if (r.rows() == 0) return std::nullopt;
            Entry e = entryFrom(r, 0, 0);
            e.rank = r.integer(0, 6);
            return e;
        });
    }

    std::optional<std::string> recording(std::int64_t id) override { return one("recording", id); }
    std::optional<std::string> cast(std::int64_t id) override { return one("cast", id); }

    void keepCast(std::int64_t id, const std::string& cast) override {
        schema::requireKeepable(cast);
        run([&](Connection& c) {
            c.prepared("keep_cast", Params().add(id).add(cast), PGRES_COMMAND_OK);
            return 0;
        });
    }

    Page page(std::int64_t offset, std::int64_t limit) override {
        if (offset < 0) offset = 0;
        if (limit < 0) limit = 0;
        return run([&](Connection& c) {
            Result r = c.prepared("page", Params().add(limit).add(offset));
            Page p;
            for (int row = 0; row < r.rows(); ++row) {
                p.total = r.integer(row, 0);
                if (r.null(row, 1)) continue;  // no entries here: the total alone
                Entry e = entryFrom(r, row, 1);
                e.rank = offset + 1 + row;
                p.entries.push_back(std::move(e));
            }
            return p;
        });
    }

    void ping() override {
        run([&](Connection& c) {
            c.prepared("ping", Params());
            return 0;
        });
    }

private:
    // A connection as the requests need it: bounded in time, statements
    // prepared.
    static void ready(Connection& c) {
        c.exec("SET statement_timeout = 10000");
        c.exec("SET idle_in_transaction_session_timeout = 30000");
        c.prepareAll();
    }

    struct Lease {
        std::unique_ptr<Connection> c;
        bool reused = false;  // taken from the idle ones: it may have died while it waited
        std::uint64_t generation = 0;
    };

    Lease take() {
        std::unique_lock lock(mutex_);
        if (!freed_.wait_for(lock, kWaitForConnection, [&] { return !idle_.empty() || open_ < kMostConnections; }))
            throw StoreUnavailable("the database is busy (every connection in use)");
        if (!idle_.empty()) {
            Lease l{std::move(idle_.back()), true, generation_};
            idle_.pop_back();
            return l;
        }
        ++open_;
        const std::uint64_t generation = generation_;
        lock.unlock();
        std::string why;
        PGconn* raw = Connection::connect(url_, why);
        std::unique_ptr<Connection> c;
        try {
            if (raw == nullptr) throw Broken(std::string(kNotAnswering) + " (" + why + ")");
            c = std::make_unique<Connection>(raw);
            ready(*c);
        } catch (...) {
            c.reset();
            giveBack(Lease{}, true);
            throw;
        }
        return Lease{std::move(c), false, generation};
    }

    // A connection back to the pool, or dropped when broken (with every
    // idle one, made before the break and as likely dead).
    void giveBack(Lease l, bool broken) {
        std::vector<std::unique_ptr<Connection>> dropped;
        {
            std::lock_guard lock(mutex_);
            if (broken) {
                ++generation_;
                for (auto& c : idle_) dropped.push_back(std::move(c));
                open_ -= idle_.size();
                idle_.clear();
            }
            if (l.c && (broken || l.generation != generation_ || l.c->broken())) {
                dropped.push_back(std::move(l.c));
                --open_;
            } else if (l.c) {
                idle_.push_back(std::move(l.c));
            } else if (broken) {
                --open_;  // a connection that never was
            }
        }
        freed_.notify_all();
    }

    template <typename F>
    auto run(F&& work) -> decltype(work(std::declval<Connection&>())) {
        for (int attempt = 0;; ++attempt) {
            Lease l = take();
            l.c->resetCommands();
            try {
                auto result = work(*l.c);
                giveBack(std::move(l), false);
                return result;
            } catch (const Broken& e) {
                const bool unsent = l.reused && l.c->commands() == 1;
                giveBack(std::move(l), true);
                // A connection that died while idle, found at a request's
                // first word: nothing was done, so the request is tried once
                // more on a fresh one.
                if (unsent && attempt == 0) continue;
                throw StoreUnavailable(e.what());
            } catch (...) {
                giveBack(std::move(l), false);
                throw;
            }
        }
    }

    std::optional<std::string> one(const char* statement, std::int64_t id) {
        return run([&](Connection& c) -> std::optional<std::string> {
            Result r = c.prepared(statement, Params().add(id));
            if (r.rows() == 0) return std::nullopt;
            return r.text(0, 0);
        });
    }

    const std::string url_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;  // idle and leased
    std::uint64_t generation_ = 0;
};

}  // namespace

std::string maskedUrl(const std::string& url) {
    std::string out = url;
    const auto spans = passwordSpans(url);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) out.replace(it->first, it->second - it->first, "***");
    return out;
}

std::unique_ptr<Store> openPostgres(const std::string& url) { return std::make_unique<PostgresStore>(url); }

}  // namespace programs::hall
