// A PostgreSQL cluster of the tests' own: Debian's server binaries (the
// newest /usr/lib/postgresql/*/bin), a scratch folder, an ordinary user
// when the tests run as root, 127.0.0.1 on a free port, trust
// authentication, and (unless asked to be durable) no fsync: the tests
// check the stores, not the server's disk. Every wait is bounded. The cluster is stopped and its
// folder removed when the object goes, and also when the test program
// dies any other way: a guardian process of its own waits for the program
// to go and then does it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace support {

class PgCluster {
public:
    // The newest installed server's bin folder, or "" when there is none
    // (the tests that need one are then skipped).
    static std::string binDir();

    // Makes and starts the cluster; throws std::runtime_error with the
    // server's log when it cannot. durable: the server's own settings
    // (fsync and all), for measurements; else none, for speed.
    explicit PgCluster(bool durable = false);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // postgresql://hall@127.0.0.1:PORT/DATABASE (the user "hall" may do
    // anything; no password is asked).
    std::string url(const std::string& database = "postgres") const;
    int port() const { return port_; }

    // A new empty database.
    void createDatabase(const std::string& name);
    // Runs sql in database with psql; returns what it printed (unaligned,
    // tuples only: "a|b" a row); throws std::runtime_error when it fails.
    std::string sql(const std::string& database, const std::string& sql);

    // The server stopped (fast: open connections are cut) and started
    // again on the same port, for tests of a restart.
    void stop();
    void start();

private:
    ProgramRun run(std::vector<std::string> argv, bool asOwner);
    std::string tool(const std::string& name) const { return bin_ + "/" + name; }
    bool tryStart();

    std::string bin_;
    ScratchDir scratch_{"pg"};
    std::string data_;
    bool durable_ = false;
    int port_ = 0;
    bool running_ = false;
    int guardianPipe_ = -1;
    pid_t guardian_ = -1;
};

}  // namespace support
