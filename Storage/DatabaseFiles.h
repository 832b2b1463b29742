#pragma once
// The file of a store's database on disk: whether SQLite finds it damaged, and setting a damaged
// one aside (with its write-ahead log) so that a new store can start in its place and nothing of
// the old one is lost.

#include <exception>
#include <filesystem>

#include "Core/Common/Errors.h"

namespace vc::storage {

// A database path that is there but is no regular file (a folder, a pipe, a device); the message
// says what it is, in Spanish.
class NotARegularFileError : public core::common::Error {
public:
    using core::common::Error::Error;
};

class DatabaseFiles {
public:
    // Whether an error is SQLite saying the file is not a database or is damaged (and not, say,
    // busy, locked or out of reach).
    static bool IsDamage(const std::exception_ptr& error) noexcept;

    // Raises NotARegularFileError when the path is there but is no regular file: SQLite must never
    // open it (a pipe would block the opening thread for good).
    static void RefuseIfNotARegularFile(const std::filesystem::path& path);

    // Opens the file read-only and reads its schema; raises the SqliteError when that fails.
    static void CheckReadable(const std::filesystem::path& path);

    // Moves the file aside as "<name>.corrupt-<time>" (a notice for the user, FileNotices), and its
    // "-wal", "-shm" and "-journal" files with it under the same new name; returns the new path.
    // Raises an Error when the file cannot be moved.
    static std::filesystem::path SetAside(const std::filesystem::path& path);
};

}  // namespace vc::storage
