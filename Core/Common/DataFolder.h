#pragma once
// The per-user data folder: "VeltranoCharts" under $XDG_CONFIG_HOME, else ~/.config.

#include <filesystem>
#include <string_view>

namespace vc::core::common {

class DataFolder {
public:
    static constexpr std::string_view FolderName = "VeltranoCharts";

    // The folder (not created).
    static std::filesystem::path Root();

    // A file directly in the folder. The name must be a plain file name (no separators, not "."
    // or ".."); anything else is an argument error.
    static std::filesystem::path File(std::string_view name);

    // Whether a name from outside is a plain file name that stays inside its folder.
    static bool IsPlainFileName(std::string_view name) noexcept;
};

}  // namespace vc::core::common
