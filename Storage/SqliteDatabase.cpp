/*
 * Opens, configures and closes one SQLite connection and turns failing result codes into
 * SqliteError.
 */
#include "Storage/SqliteDatabase.h"

#include <string>

#include <sqlite3.h>

#include "Storage/SqliteError.h"

namespace vc::storage {

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path, Mode mode, std::chrono::milliseconds busyTimeout) {
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. The message is read from it
        // first, and it is closed here because a throwing constructor runs no destructor.
        SqliteError error = SqliteError::Of(db_, rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
    // Calls report primary codes only: a failed read arrives as 10, not as 266.
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
}

SqliteDatabase::~SqliteDatabase() {
    if (db_) sqlite3_close_v2(db_);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

void SqliteDatabase::Exec(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a view does not promise.
    const std::string text(sql);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw SqliteError::Of(db_, rc);
}

int SqliteDatabase::Changes() const noexcept { return sqlite3_changes(db_); }

bool SqliteDatabase::InTransaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace vc::storage
