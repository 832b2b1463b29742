/*
 * Compares a staged file's hash with the expected one and returns the path only on a match. A file
 * that cannot be read surfaces as the common::Error of Sha256Of, before the deletion is reached.
 */
#include "Core/Updates/StagedArchive.h"

#include "Core/Common/Text.h"
#include "Core/Updates/InstallerCopyException.h"
#include "Core/Updates/UpdateManifest.h"

namespace vc::core::updates {

std::filesystem::path StagedArchive::Verify(const std::filesystem::path& target, std::string_view expectedSha256,
                                            std::string_view mismatchText) {
    if (common::Text::EqualsIgnoreCase(UpdateManifest::Sha256Of(target), expectedSha256)) return target;
    TryDelete(target);
    throw InstallerCopyException(std::string(mismatchText));
}

void StagedArchive::TryDelete(const std::filesystem::path& file) noexcept {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace vc::core::updates
