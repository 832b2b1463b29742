/*
 * Takes a prepared statement through its life: prepare, bind, step through rows or run, read
 * columns, finalize. The column readers apply to the row of the last Step that returned true.
 * Failed prepares, binds and steps throw with the connection's message, so the database object,
 * held by reference, must outlive the statement.
 */
#include "Storage/SqliteStatement.h"

#include <string>

#include <sqlite3.h>

#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteError.h"

namespace vc::storage {

SqliteStatement::SqliteStatement(SqliteDatabase& db, std::string_view sql) : db_(db) {
    // The length is passed, so the text needs no terminator. Only the first statement in it is
    // compiled.
    const int rc = sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) throw SqliteError::Of(db.Handle(), rc);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

namespace {
void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) throw SqliteError::Of(db, rc);
}
}  // namespace

void SqliteStatement::Bind(int index, double value) { Check(db_.Handle(), sqlite3_bind_double(stmt_, index, value)); }

void SqliteStatement::Bind(int index, std::int64_t value) {
    Check(db_.Handle(), sqlite3_bind_int64(stmt_, index, value));
}

void SqliteStatement::Bind(int index, std::string_view value) {
    Check(db_.Handle(), sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::BindNull(int index) { Check(db_.Handle(), sqlite3_bind_null(stmt_, index)); }

int SqliteStatement::IndexOf(std::string_view name) const {
    const std::string text(name);
    const int index = sqlite3_bind_parameter_index(stmt_, text.c_str());
    // SQLite numbers parameters from 1, so 0 means not found. The name includes its prefix, as in
    // $symbol.
    if (index == 0) throw SqliteError("La consulta no tiene el parámetro " + text, SQLITE_RANGE);
    return index;
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteError::Of(db_.Handle(), rc);
}

void SqliteStatement::Run() {
    const int rc = sqlite3_step(stmt_);
    // The reset comes before the check so that the statement can run again after a failure too; rc
    // already holds the outcome.
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw SqliteError::Of(db_.Handle(), rc);
}

void SqliteStatement::Reset() { sqlite3_reset(stmt_); }

bool SqliteStatement::IsNull(int column) const noexcept { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<double> SqliteStatement::Number(int column) const noexcept {
    const int type = sqlite3_column_type(stmt_, column);
    // The type is checked first because SQLite would convert NULL or non-numeric text to 0.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_double(stmt_, column);
}

double SqliteStatement::Double(int column) const noexcept { return sqlite3_column_double(stmt_, column); }

std::int64_t SqliteStatement::Int64(int column) const noexcept { return sqlite3_column_int64(stmt_, column); }

std::string_view SqliteStatement::Text(int column) const noexcept {
    // The view points into SQLite's memory and ends with the next Step, Run or Reset, or with the
    // statement.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

}  // namespace vc::storage
