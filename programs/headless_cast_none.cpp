/*
 * Refuses casts whatever the path; finish has nothing to write and reports success.
 */
#include "programs/headless_cast.h"

namespace headless_cast {

std::string start(ic::host::HeadlessHost&, const std::string&) {
    return "this build writes no casts: the Linux build's gobbla-headless does, the same on "
           "every machine";
}

std::string finish() { return {}; }

}  // namespace headless_cast
