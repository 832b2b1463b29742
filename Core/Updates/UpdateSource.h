#pragma once
// Releases in a local (synchronised) folder: "latest.json" beside the installer archive.

#include <filesystem>

#include "Core/Updates/IUpdateSource.h"

namespace vc::core::updates {

class UpdateSource final : public IUpdateSource {
public:
    static constexpr std::size_t CopyChunk = 1048576;

    explicit UpdateSource(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& Folder() const noexcept { return folder_; }

    std::string UnavailableMessage() const override;
    std::optional<UpdateManifest> ReadManifest() override;
    // A failed or cancelled copy leaves the partly written target in place.
    std::filesystem::path StageInstaller(const UpdateManifest& manifest, const std::filesystem::path& stagingFolder,
                                         const Progress& progress, std::stop_token stop) override;

private:
    std::filesystem::path folder_;
};

}  // namespace vc::core::updates
