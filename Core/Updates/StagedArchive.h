#pragma once

#include <filesystem>
#include <string_view>

namespace vc::core::updates {

// The last step of staging: the archive's SHA-256 against the manifest's (letter case ignored).
struct StagedArchive {
    // The target when it matches; otherwise it is deleted (a failed deletion ignored) and an
    // InstallerCopyException carries `mismatchText`.
    static std::filesystem::path Verify(const std::filesystem::path& target, std::string_view expectedSha256,
                                        std::string_view mismatchText);
    // Deletes the file; a failure is ignored.
    static void TryDelete(const std::filesystem::path& file) noexcept;
};

}  // namespace vc::core::updates
