// A game's asciicast, made by the runner from its recording (gobbla-headless
// --cast) in a bounded process of its own, the first time it is asked for.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace programs::hall {

struct CastLimits {
    std::string runner;                     // gobbla-headless's path
    std::chrono::milliseconds wall{60000};  // the whole run
    int cpuSeconds = 45;
    std::size_t memoryBytes = 512u << 20;   // address space; 0: none (a sanitizer's runner)
    std::size_t castBytes = 64u << 20;      // the cast file
};

// Called by the cast route's job on a worker; returns the cast, or throws
// std::runtime_error saying in words (no paths) why there is none.
std::string makeCast(std::string_view recording, const CastLimits& limits);

}  // namespace programs::hall
