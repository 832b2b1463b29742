#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vc::core::updates {

// "skipped_update.txt" in the settings folder: the version text the user chose to skip.
class SkippedVersionStore {
public:
    static constexpr std::string_view FileName = "skipped_update.txt";

    explicit SkippedVersionStore(std::filesystem::path settingsFolder) : folder_(std::move(settingsFolder)) {}

    // The trimmed text (of the last save while it is not in the file); empty when the file cannot
    // be read.
    std::string Read() const;
    // Hands the text to the file's writer thread (BackgroundSaves), which creates the folder when
    // needed, replaces the file and tells a failure.
    void Skip(std::string_view version) const;

private:
    std::filesystem::path folder_;
};

}  // namespace vc::core::updates
