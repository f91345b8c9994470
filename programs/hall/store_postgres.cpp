#include "programs/hall/store_postgres.h"

namespace programs::hall {

std::unique_ptr<Store> openPostgres(const std::string&) {
    throw std::runtime_error("PostgreSQL is not written yet");
}

}  // namespace programs::hall
