#pragma once
// Idle connections to one database file kept for the next operation, as a connection pool does:
// opening a file and reading its schema is not repeated per operation, and under a write-ahead
// log the last connection's close does not checkpoint the log after every write. Any thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Storage/SqliteDatabase.h"

namespace vc::storage {

class SqlitePool {
public:
    // A connection lent to one operation; back to the pool when the lease ends, unless it was left
    // inside a transaction.
    class Lease {
    public:
        Lease(SqlitePool& pool, std::unique_ptr<SqliteDatabase> db) noexcept : pool_(&pool), db_(std::move(db)) {}
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        SqliteDatabase& operator*() const noexcept { return *db_; }
        SqliteDatabase* operator->() const noexcept { return db_.get(); }

    private:
        SqlitePool* pool_;
        std::unique_ptr<SqliteDatabase> db_;
    };

    // `setup` runs on every new connection; at most maxIdle connections wait in the pool.
    SqlitePool(std::filesystem::path path, std::chrono::milliseconds busyTimeout, std::string setup,
               std::size_t maxIdle);

    // An idle connection, or a new one (read-write, created when missing).
    Lease Acquire();

private:
    void Release(std::unique_ptr<SqliteDatabase> db) noexcept;

    const std::filesystem::path path_;
    const std::chrono::milliseconds busyTimeout_;
    const std::string setup_;
    const std::size_t maxIdle_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqliteDatabase>> idle_;
};

}  // namespace vc::storage
