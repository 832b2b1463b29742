#pragma once

#include <exception>

namespace vc::storage {

// Whether an error is one of the store's files or database (an input/output or access error, or
// an SQLite error), as opposed to a fault of the program.
bool IsStorageFailure(const std::exception_ptr& error) noexcept;

}  // namespace vc::storage
