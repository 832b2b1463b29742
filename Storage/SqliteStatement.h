#pragma once
// One prepared statement of a connection, finalized when the object goes. Values are always bound
// as parameters, by index (from 1) or by name ("$symbol"). Failures raise a SqliteError.

#include <cstdint>
#include <optional>
#include <string_view>

struct sqlite3_stmt;

namespace vc::storage {

class SqliteDatabase;

class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Bind(int index, double value);
    void Bind(int index, std::int64_t value);
    // The text is copied.
    void Bind(int index, std::string_view value);
    void BindNull(int index);
    void Bind(int index, const std::optional<double>& value) {
        if (value) Bind(index, *value);
        else BindNull(index);
    }
    // The index of a named parameter; an error when the statement has none of that name.
    int IndexOf(std::string_view name) const;
    template <class T>
    void Bind(std::string_view name, const T& value) {
        Bind(IndexOf(name), value);
    }

    // Advances to the next row; false when there is none.
    bool Step();
    // Runs a statement that returns no rows and makes it ready to run again (bindings are kept).
    void Run();
    void Reset();

    bool IsNull(int column) const noexcept;
    // The value when it is a number (integer or real); none for NULL, text or a blob.
    std::optional<double> Number(int column) const noexcept;
    double Double(int column) const noexcept;
    std::int64_t Int64(int column) const noexcept;
    std::string_view Text(int column) const noexcept;

private:
    sqlite3_stmt* stmt_ = nullptr;
    SqliteDatabase& db_;
};

}  // namespace vc::storage
