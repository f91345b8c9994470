// Where a cast is written, each system's calls: a file of its own beside
// the cast's, moved into place only when the run has succeeded; a device
// that is no terminal (/dev/null) is written straight away; a pipe or a
// terminal is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace programs::headless::cast_file {

// Called by cast.cpp before the run;
// refuses a path that is the key script's file (keys, or standard input
// when none) or the file standard output or error goes to, or that its
// owner keeps from being written; opens what the cast is written to.
// Returns an empty string, or why not (the reason alone).
std::string open(const std::string& path, const std::optional<std::string>& keys);

// Called by cast.cpp with the cast's lines as they come; false once a write
// has failed (reason() says why).
bool write(std::string_view text);

// Called by cast.cpp when the run has succeeded: the file goes in place.
// Returns an empty string, or why not (the cast is then not made).
std::string commit();

// Called when the run has failed: what was written is removed.
void discard();

}  // namespace programs::headless::cast_file
