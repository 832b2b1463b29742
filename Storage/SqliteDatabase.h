#pragma once
// One connection to a database file of the stores, closed when the object goes. Failures raise a
// SqliteError. Used by one thread at a time.

#include <chrono>
#include <filesystem>
#include <string_view>

struct sqlite3;

namespace vc::storage {

class SqliteDatabase {
public:
    enum class Mode { ReadWriteCreate, ReadOnly };

    // Opens the file, waiting for a busy database up to busyTimeout in every statement.
    SqliteDatabase(const std::filesystem::path& path, Mode mode, std::chrono::milliseconds busyTimeout);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&&) = delete;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs statements without parameters (results are discarded).
    void Exec(std::string_view sql);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    int Changes() const noexcept;

    // Whether a transaction is open.
    bool InTransaction() const noexcept;

    sqlite3* Handle() const noexcept { return db_; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace vc::storage
