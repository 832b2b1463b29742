#include "Storage/StorageFailure.h"

#include <filesystem>
#include <ios>

#include "Storage/SqliteError.h"

namespace vc::storage {

bool IsStorageFailure(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const SqliteError&) {
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (const std::ios_base::failure&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace vc::storage
