#include "programs/hall/replay.h"

namespace programs::hall {

Replay replay(std::string_view, const ReplayLimits&) { return {}; }
std::string digest(std::string_view) { return {}; }
std::int64_t endMarkMs(std::string_view) { return -1; }

}  // namespace programs::hall
