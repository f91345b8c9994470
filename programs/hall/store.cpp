#include "programs/hall/store.h"

#include "programs/hall/store_postgres.h"
#include "programs/hall/store_sqlite.h"

namespace programs::hall {

std::unique_ptr<Store> openStore(const std::string& database) {
    if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) return openPostgres(database);
    return openSqlite(database.empty() ? "gobbla-hall.sqlite" : database);
}

}  // namespace programs::hall
