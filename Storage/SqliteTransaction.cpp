#include "Storage/SqliteTransaction.h"

#include "Storage/SqliteDatabase.h"

namespace vc::storage {

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) { db_.Exec("BEGIN"); }

SqliteTransaction::~SqliteTransaction() {
    if (done_) return;
    try {
        db_.Exec("ROLLBACK");
    } catch (...) {
        // SQLite has rolled back already when a statement failed with a full disk or I/O error.
    }
}

void SqliteTransaction::Commit() {
    db_.Exec("COMMIT");
    done_ = true;
}

}  // namespace vc::storage
