#pragma once
// Where a release is read from. Every call blocks: worker threads only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Core/Updates/UpdateManifest.h"

namespace vc::core::updates {

class IUpdateSource {
public:
    // Bytes done and bytes total (0 when unknown), called on the worker thread after each chunk.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    virtual ~IUpdateSource() = default;

    // The text shown when ReadManifest gives nothing.
    virtual std::string UnavailableMessage() const = 0;
    // The current manifest, or none when the source cannot be read or holds no valid one.
    virtual std::optional<UpdateManifest> ReadManifest() = 0;
    // Puts the verified archive into the staging folder and returns its path. Failures the user
    // must see are InstallerCopyException; a stop is an OperationCanceledError.
    virtual std::filesystem::path StageInstaller(const UpdateManifest& manifest, const std::filesystem::path& stagingFolder,
                                                 const Progress& progress, std::stop_token stop) = 0;
};

}  // namespace vc::core::updates
