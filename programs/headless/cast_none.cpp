/*
 * Stands in for cast recording in builds that make none: start refuses with a message, so main
 * exits before playing.
 */
#include "programs/headless/cast.h"

namespace programs::headless::cast {

std::string start(host::headless::HeadlessHost&, const std::string&, const std::optional<std::string>&) {
    return "this build writes no casts: the Linux build's gobbla-headless does, the same on "
           "every machine";
}

std::string finish(std::uint64_t) { return {}; }

void discard() {}

}  // namespace programs::headless::cast
