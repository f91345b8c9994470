// The hall's server loop: HTTP on one address, the limits checked before
// any route runs, one log line per request, and a stop that answers what
// is in flight before it returns.
#pragma once

#include <memory>

#include "programs/hall/config.h"
#include "programs/hall/routes.h"
#include "programs/hall/store.h"

namespace programs::hall {

class Server {
public:
    // Called by serve() and by the tests: binds config.host:config.port
    // (port 0: one the system picks); throws std::runtime_error for the
    // operator when it cannot (address taken, no such site folder).
    Server(Store& store, const HallConfig& config, Checks checks);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port it listens on.
    int port() const;

    // Called by serve() (and a test's thread): answers requests until
    // stop(); returns once every request taken is answered.
    void run();

    // Called from any thread (the signal watcher): no new connection is
    // taken from now on.
    void stop();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The checks of a real server: replay() and makeCast() with the config's
// limits. Called by serve() and by the tests that run the real runner.
Checks realChecks(const HallConfig& config);

// Called by gobbla-hall serve: opens the store, serves until SIGTERM or
// SIGINT, then finishes what is in flight (at most config.drain); returns
// the exit status (0 after a stop, 1 when it could not start).
int serve(const HallConfig& config);

}  // namespace programs::hall
