// The hall's stores under test: each behaviour runs on SQLite (a fresh
// file) and on PostgreSQL (a fresh database in one cluster for the whole
// test program, skipped when the server's binaries are missing).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>

#include "programs/hall/store.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/process.h"

namespace hall_tests {

enum class Kind { sqlite, postgres };

inline void PrintTo(Kind kind, std::ostream* os) { *os << (kind == Kind::sqlite ? "SQLite" : "PostgreSQL"); }

inline std::string kindName(const testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::sqlite ? "Sqlite" : "Postgres";
}

// The one cluster, started by the first test that needs it and stopped
// when the program ends; nothing when it cannot start (why() says).
class Cluster {
public:
    static support::PgCluster* get() {
        Cluster& c = instance();
        if (!c.tried_) {
            c.tried_ = true;
            if (support::PgCluster::binDir().empty()) {
                c.why_ = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin)";
            } else {
                try {
                    c.cluster_ = std::make_unique<support::PgCluster>();
                } catch (const std::exception& e) {
                    c.why_ = e.what();
                }
            }
        }
        return c.cluster_.get();
    }
    static const std::string& why() { return instance().why_; }

private:
    static Cluster& instance() {
        static Cluster c;
        return c;
    }
    bool tried_ = false;
    std::string why_;
    std::unique_ptr<support::PgCluster> cluster_;
};

// A store's place, fresh for each test: a file, or a database.
class StoreTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::postgres) {
            cluster_ = Cluster::get();
            if (cluster_ == nullptr) GTEST_SKIP() << "PostgreSQL tests skipped: " << Cluster::why();
        }
        database_ = freshDatabase(&name_);
    }

    // Another fresh place, for tests that need two.
    std::string freshDatabase(std::string* nameOut = nullptr) {
        static int counter = 0;
        const std::string name = "hall_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        if (nameOut != nullptr) *nameOut = name;
        if (GetParam() == Kind::sqlite) return scratch_.file(name + ".sqlite");
        cluster_->createDatabase(name);
        return cluster_->url(name);
    }
    std::unique_ptr<programs::hall::Store> open() { return programs::hall::openStore(database_); }

    // SQL on the test's database by the database's own means, bypassing
    // the store: for files and databases as other programs leave them.
    // Returns the rows as "a|b" lines.
    std::string rawSql(const std::string& sql) {
        if (GetParam() == Kind::postgres) return cluster_->sql(name_, sql);
        sqlite3* db = nullptr;
        std::string out;
        if (sqlite3_open(database_.c_str(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        char* error = nullptr;
        auto row = [](void* to, int n, char** values, char**) {
            auto& s = *static_cast<std::string*>(to);
            for (int i = 0; i < n; ++i) s += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
            s += "\n";
            return 0;
        };
        const int rc = sqlite3_exec(db, sql.c_str(), row, &out, &error);
        const std::string why = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(why);
        return out;
    }

    support::ScratchDir scratch_{"hall-store"};
    support::PgCluster* cluster_ = nullptr;
    std::string database_;
    std::string name_;
};

}  // namespace hall_tests
