#pragma once

#include <source_location>
#include <string>

#include "Core/Common/Errors.h"

struct sqlite3;

namespace vc::storage {

// A failure reported by SQLite, with its result code (SQLITE_BUSY 5, SQLITE_LOCKED 6, …).
class SqliteError : public core::common::Error {
public:
    SqliteError(const std::string& message, int code, std::source_location where = std::source_location::current());

    // The database's last error message with the code.
    static SqliteError Of(sqlite3* db, int code, std::source_location where = std::source_location::current());

    int Code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace vc::storage
