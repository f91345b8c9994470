// The hall's table on PostgreSQL (libpq): several servers on one database
// serve one table.
#pragma once

#include <memory>
#include <string>

#include "programs/hall/store.h"

namespace programs::hall {

// Called by openStore() for a postgresql:// URL; connects, migrates, and
// returns the store; throws std::runtime_error for the operator.
std::unique_ptr<Store> openPostgres(const std::string& url);

// Called for every message that names the database: url with its password
// (user:PASSWORD@ or ?password=) shown as "***".
std::string maskedUrl(const std::string& url);

}  // namespace programs::hall
