/*
 * Lends connections and takes them back: Acquire reuses an idle one or opens another, and the
 * lease's destructor hands it to Release. The pool must outlive its leases, which keep a pointer
 * to it.
 */
#include "Storage/SqlitePool.h"

namespace vc::storage {

// A moved-from lease has a null db_ and returns nothing.
SqlitePool::Lease::~Lease() {
    if (db_ && pool_) pool_->Release(std::move(db_));
}

SqlitePool::SqlitePool(std::filesystem::path path, std::chrono::milliseconds busyTimeout, std::string setup,
                       std::size_t maxIdle)
    : path_(std::move(path)), busyTimeout_(busyTimeout), setup_(std::move(setup)), maxIdle_(maxIdle) {}

SqlitePool::Lease SqlitePool::Acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<SqliteDatabase> db = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    // Opened outside the lock, so a slow open does not hold up other threads.
    auto db = std::make_unique<SqliteDatabase>(path_, SqliteDatabase::Mode::ReadWriteCreate, busyTimeout_);
    if (!setup_.empty()) db->Exec(setup_);
    return Lease(*this, std::move(db));
}

void SqlitePool::Release(std::unique_ptr<SqliteDatabase> db) noexcept {
    if (db->InTransaction()) return;  // closed: a failed operation's leftovers are not lent again
    std::lock_guard lock(mutex_);
    if (idle_.size() < maxIdle_) idle_.push_back(std::move(db));
}

}  // namespace vc::storage
