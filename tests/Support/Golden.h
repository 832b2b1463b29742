#pragma once
// The text of a golden file kept in the "golden" folder beside a test source.

#include <filesystem>
#include <string>

#include "Support/FileText.h"

namespace vc::test {

inline std::string Golden(const std::filesystem::path& testSource, const std::string& name) {
    return ReadAll(testSource.parent_path() / "golden" / name);
}

inline std::filesystem::path GoldenPath(const std::filesystem::path& testSource, const std::string& name) {
    return testSource.parent_path() / "golden" / name;
}

}  // namespace vc::test
