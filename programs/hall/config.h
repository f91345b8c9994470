// What an operator sets for one server: where it listens and keeps its
// table, and every limit, with its default (docs/hall.md lists them).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "programs/hall/cast.h"
#include "programs/hall/replay.h"

namespace programs::hall {

inline constexpr int kDefaultPort = 8224;

struct HallConfig {
    std::string host = "127.0.0.1";
    int port = kDefaultPort;  // 0: one the system picks (said on standard error)
    std::string database;     // "" is the default SQLite file
    std::string site;         // "" serves no pages
    ReplayLimits replay;      // each replay, and the longest game taken
    CastLimits cast;          // each cast's making
    std::size_t workers = 0;  // replays (and casts) at once; 0: one per core
    std::size_t queue = 32;   // jobs that may wait for a worker
    std::chrono::milliseconds verdictWait{60000};  // the most a submission waits, queue and replay together
    std::size_t mostBodyBytes = 2u << 20;  // a submission's JSON
    int submissionsPerMinute = 12;         // per address; 0: no limit
    int requestsPerMinute = 600;           // per address, every route; 0: no limit
    std::size_t addressesKept = 10000;     // the rate limits' tables
    bool forwardedFor = false;             // behind a proxy: the client is X-Forwarded-For's last address
    std::string allowOrigin;               // a site elsewhere whose pages may call the API ("*": any)
    std::chrono::seconds drain{90};        // the most a stop waits for what is in flight
};

}  // namespace programs::hall
