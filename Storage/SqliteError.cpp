/*
 * Builds database errors whose text joins the result code with SQLite's own message.
 */
#include "Storage/SqliteError.h"

#include <sqlite3.h>

namespace vc::storage {

SqliteError::SqliteError(const std::string& message, int code, std::source_location where)
    : core::common::Error(message, where), code_(code) {}

SqliteError SqliteError::Of(sqlite3* db, int code, std::source_location where) {
    // Without a connection, the general text for the code takes the place of the last error
    // message.
    const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return SqliteError("Error de la base de datos (SQLite " + std::to_string(code) + "): " + (detail ? detail : ""),
                       code, where);
}

}  // namespace vc::storage
