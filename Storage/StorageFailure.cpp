/*
 * Sorts a captured exception by whether it comes from storage, whether a retry may help and what
 * to tell the user. The exception is rethrown and caught by type. For the last two questions an
 * SQLite error is reduced to its primary code, and other errors count as SQLITE_OK.
 */
#include "Storage/StorageFailure.h"

#include <filesystem>
#include <ios>

#include <sqlite3.h>

#include "Core/Common/Errors.h"
#include "Storage/DatabaseFiles.h"
#include "Storage/SqliteError.h"

namespace vc::storage {

namespace {

// The primary SQLite result code of the error; none for other errors.
int SqliteCode(const std::exception_ptr& error) noexcept {
    // Rethrowing a null exception_ptr is undefined, so it is handled first.
    if (!error) return SQLITE_OK;
    try {
        std::rethrow_exception(error);
    } catch (const SqliteError& e) {
        // The low byte is the primary code: 266 gives 10, which is SQLITE_IOERR.
        return e.Code() & 0xff;
    } catch (...) {
        return SQLITE_OK;
    }
}

}  // namespace

bool IsStorageFailure(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const SqliteError&) {
        return true;
    } catch (const NotARegularFileError&) {
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (const std::ios_base::failure&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool MayPassOnRetry(const std::exception_ptr& error) noexcept {
    switch (SqliteCode(error)) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL: return true;
        // Other SQLite codes, such as a constraint violation, end here, and so do errors of other
        // types, file system errors included.
        default: return false;
    }
}

std::string StorageFailureReason(const std::exception_ptr& error) {
    switch (SqliteCode(error)) {
        case SQLITE_FULL: return "el disco está lleno";
        case SQLITE_IOERR: return "el disco no admite la escritura (error de entrada/salida)";
        case SQLITE_READONLY: return "el fichero es de solo lectura";
        case SQLITE_CANTOPEN: return "el fichero no se puede abrir";
        case SQLITE_PERM:
        case SQLITE_AUTH: return "no hay permiso para escribir";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "otro proceso tiene ocupada la base de datos";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return "el fichero está dañado";
        // File system errors arrive here as SQLITE_OK and so keep their own message.
        default: return core::common::ExceptionMessage(error);
    }
}

}  // namespace vc::storage
