#include "programs/hall/names.h"

namespace programs::hall::names {

std::string problem(std::string_view name) { return name.empty() ? "the name is empty" : ""; }

}  // namespace programs::hall::names
