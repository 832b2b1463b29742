/*
 * Checks on a database file before and after SQLite touches it. The path can be tested for being a
 * regular file, then opened for a trial read; an error from SQLite can be classified by IsDamage,
 * and a damaged file renamed by SetAside.
 */
#include "Storage/DatabaseFiles.h"

#include <chrono>
#include <string>
#include <system_error>

#include <sqlite3.h>

#include "Core/Common/AtomicFile.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteError.h"

namespace fs = std::filesystem;

namespace vc::storage {

bool DatabaseFiles::IsDamage(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        // Rethrowing is the way to reach the type held by an exception_ptr; the catch-all keeps
        // the noexcept promise.
        std::rethrow_exception(error);
    } catch (const SqliteError& e) {
        return e.Code() == SQLITE_CORRUPT || e.Code() == SQLITE_NOTADB;
    } catch (...) {
        return false;
    }
}

void DatabaseFiles::RefuseIfNotARegularFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::status(path, ec).type();  // a link counts as what it names
    if (ec || type == fs::file_type::regular || type == fs::file_type::not_found) return;
    throw NotARegularFileError(type == fs::file_type::directory ? "es una carpeta, no un fichero"
                                                                : "no es un fichero normal");
}

void DatabaseFiles::CheckReadable(const fs::path& path) {
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly, std::chrono::milliseconds(2000));
    // SQLite reads the file's content only when a statement needs it, so opening alone would not
    // reveal a damaged header.
    db.Exec("SELECT count(*) FROM sqlite_master");
}

fs::path DatabaseFiles::SetAside(const fs::path& path) {
    const fs::path aside = core::common::AtomicFile::KeepCorruptAside(path);
    // SQLite finds these companions by the database's name plus the suffix, so they must take the
    // new name too.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const fs::path companion = path.string() + suffix;
        std::error_code ec;
        if (fs::exists(companion, ec)) fs::rename(companion, aside.string() + suffix, ec);
    }
    return aside;
}

}  // namespace vc::storage
