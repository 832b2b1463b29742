#pragma once

#include <exception>
#include <string>

namespace vc::storage {

// Whether an error is one of the store's files or database (an input/output or access error, or
// an SQLite error), as opposed to a fault of the program.
bool IsStorageFailure(const std::exception_ptr& error) noexcept;

// Whether a storage failure may pass by itself (a busy or locked database, a full disk, a file
// that cannot be written or opened for now), so that the same write can succeed later; not a
// refusal of what was written.
bool MayPassOnRetry(const std::exception_ptr& error) noexcept;

// The reason of a storage failure in a few Spanish words for the user ("el disco está lleno", …);
// the error's own message for failures without one.
std::string StorageFailureReason(const std::exception_ptr& error);

}  // namespace vc::storage
