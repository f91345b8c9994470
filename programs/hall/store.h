// The hall's table: where verified games are kept. One interface, two
// stores behind it: SQLite in one file (store_sqlite.h), PostgreSQL for
// several servers on one database (store_postgres.h); openStore() picks by
// the name given. Both keep the same schema (schema.h), with its version
// in the database, migrated on open; every change is one transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace programs::hall {

// A game as the table shows it. Rank: 1 + the entries before it, best
// first: a higher score, or the same score and a smaller id (the earlier
// entry).
struct Entry {
    std::int64_t id = 0;
    std::string name;       // as given (valid UTF-8, names.h's rules)
    int score = 0;          // from the replay alone
    int level = 0;          // from the replay alone
    std::int64_t lengthMs = 0;  // the game's length on its own clock (its end mark)
    std::string date;       // when it was entered, UTC, "2027-01-02T18:30:00Z"
    std::int64_t rank = 0;
};

// A game the replay has verified, to be entered.
struct NewEntry {
    std::string name;
    std::string recording;  // the text as sent
    std::string digest;     // what makes two recordings the same game (replay.h's digest())
    int score = 0;
    int level = 0;
    std::int64_t lengthMs = 0;
};

struct Added {
    Entry entry;
    bool created = false;  // false: the same game was there already (entry is that one)
};

struct Page {
    std::int64_t total = 0;
    std::vector<Entry> entries;  // best first
};

// The database cannot answer now (gone, restarting, its disk full): the
// request gets 503 and its text; nothing half-written is left.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;

    // Called by the server for a verified game; returns the entry, new or
    // the one with the same digest (whichever server entered it first).
    // One transaction; throws StoreUnavailable, or std::invalid_argument
    // for a text holding a NUL byte (keepCast too).
    virtual Added add(const NewEntry& game) = 0;

    // Called by the server's reads; nothing when there is no such entry.
    virtual std::optional<Entry> entry(std::int64_t id) = 0;
    virtual std::optional<std::string> recording(std::int64_t id) = 0;
    // The entry's cast once made (keepCast), else nothing.
    virtual std::optional<std::string> cast(std::int64_t id) = 0;
    virtual void keepCast(std::int64_t id, const std::string& cast) = 0;

    // Called by GET /api/scores: entries offset .. offset+limit-1, best
    // first, and how many there are in all.
    virtual Page page(std::int64_t offset, std::int64_t limit) = 0;

    // Called by /healthz; throws StoreUnavailable when the database does
    // not answer.
    virtual void ping() = 0;
};

// Called by gobbla-hall serve: database "" or a file name is SQLite (the
// default file when ""), "postgresql://..." (or "postgres://...") is
// PostgreSQL. Opens, migrates to the current schema, and returns the
// store; throws std::runtime_error with a message for the operator.
std::unique_ptr<Store> openStore(const std::string& database);

}  // namespace programs::hall
