// A recording proven by replaying it: gobbla-headless in a process of its
// own, bounded in wall time, CPU time, memory and output, and what the
// game reached read from its records alone (score, level, length).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace programs::hall {

struct ReplayLimits {
    std::string runner;                     // gobbla-headless's path
    std::chrono::milliseconds wall{20000};  // the whole replay
    int cpuSeconds = 15;
    std::size_t memoryBytes = 512u << 20;   // address space; 0: none (a sanitizer's runner
                                            // reserves terabytes of it)
    std::size_t outputBytes = 1u << 30;     // what the runner may print in all
    std::int64_t mostGameMs = 3 * 3600 * 1000;  // the longest game taken, by its end mark
};

struct Replay {
    enum class Outcome {
        verified,   // score, level, lengthMs hold what the game reached
        refused,    // the recording is not one (no end mark, a bad line, the runner refuses it): 400
        tooLong,    // its end mark beyond mostGameMs: 400 (checked before any replay)
        failed,     // over a limit while replaying, or the runner failed: why says which
    };
    Outcome outcome = Outcome::failed;
    std::string why;  // for the client, in words (no paths)
    int score = 0;             // the last score the game showed (0 on the title)
    int level = 0;             // the last level the HUD showed: 0 for a game left on the
                               // title, 256 for one that reached the kill screen
    std::int64_t lengthMs = 0;  // the game clock where the replay ended (the end mark, or
                                // the moment the game ended by itself)
};

// Called by the server's verification workers; blocks until the replay is
// done or a limit stops it. Never throws for a bad recording. Safe to call
// from several threads at once: each replay has its own process, pipes and
// file, and the runner's process group is killed and reaped on every way
// out.
Replay replay(std::string_view recording, const ReplayLimits& limits);

// Called by the server before it enters a game: what makes two recordings
// the same game, in hex (SHA-256 of the recording's moments and end mark,
// comments and blank lines left out, so the same keys at the same times
// are one entry however they were written; a recording the runner refuses
// is hashed as its text).
std::string digest(std::string_view recording);

// Called by the server: the end mark's time when the recording has one,
// else -1, read by the runner's own key script reader (as replay() reads
// it); a recording the runner refuses has none.
std::int64_t endMarkMs(std::string_view recording);

}  // namespace programs::hall
