// gobbla-hall submit: a recording sent to a hall, and its answer said in
// one line.
#pragma once

#include <optional>
#include <string>

namespace programs::hall {

// Exit statuses of submit(): the game is in the hall (new, or there
// already); the hall refused it (its reason printed); it could not be
// sent (no such file, the hall not reached, an answer that is none).
inline constexpr int kSubmitEntered = 0, kSubmitRefused = 1, kSubmitNotSent = 2;

// Called by gobbla-hall submit: posts FILE to the hall at url as name's
// game (with the claimed score, if any); prints the rank on standard
// output, or the hall's error on standard error; returns the exit status.
int submit(const std::string& url, const std::string& name, std::optional<long long> claim, const std::string& file);

}  // namespace programs::hall
