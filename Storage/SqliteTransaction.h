#pragma once

namespace vc::storage {

class SqliteDatabase;

// BEGIN on construction; rolled back when the object goes without Commit.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

private:
    SqliteDatabase& db_;
    bool done_ = false;
};

}  // namespace vc::storage
