#include "programs/hall/store_sqlite.h"

namespace programs::hall {

std::unique_ptr<Store> openSqlite(const std::string&) {
    throw std::runtime_error("SQLite is not written yet");
}

}  // namespace programs::hall
