// The real time of a simulated terminal, for the demo hosts' tests: the
// test's terminal moves it as its pauses pass and its keys come, and the
// host under test reads it through now(), which stands in for
// std::chrono::steady_clock::now (RecordingHost takes such a function).
// A host takes a plain function, so there is one clock for the process:
// each test sets it back to 0 before it plays.
#pragma once

#include <chrono>
#include <cstdint>

namespace support {

struct SimulatedClock {
    // Microseconds since the test's start.
    static inline std::int64_t us = 0;

    static std::chrono::steady_clock::time_point now() {
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(us));
    }
};

}  // namespace support
