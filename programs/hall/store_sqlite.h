// The hall's table in one SQLite file (WAL), the default.
#pragma once

#include <memory>
#include <string>

#include "programs/hall/store.h"

namespace programs::hall {

// Called by openStore() for a file name; opens (making it when missing),
// migrates, and returns the store; throws std::runtime_error for the
// operator.
std::unique_ptr<Store> openSqlite(const std::string& file);

}  // namespace programs::hall
