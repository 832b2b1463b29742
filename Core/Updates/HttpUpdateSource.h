#pragma once
// Releases on the update server: {base}/linux/{channel}/latest.json and
// {base}/linux/releases/{archive}. Plain "http" is read only from this machine (loopback): code
// that will run must not travel in clear.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Updates/IUpdateSource.h"

namespace vc::core::common {
class HttpClient;
}

namespace vc::core::updates {

class HttpUpdateSource final : public IUpdateSource {
public:
    static constexpr std::chrono::milliseconds ManifestLimit{15000};
    static constexpr std::string_view Unavailable =
        "No se pudo leer el servidor de actualizaciones. Comprueba la conexión a internet.";

    HttpUpdateSource(std::shared_ptr<common::HttpClient> client, std::string_view baseAddress, std::string_view channel,
                     std::optional<std::string_view> platformFolder = std::nullopt,
                     std::chrono::milliseconds manifestLimit = ManifestLimit);

    const std::string& Channel() const noexcept { return channel_; }
    const std::string& PlatformAddress() const noexcept { return platformAddress_; }

    std::string UnavailableMessage() const override { return std::string(Unavailable); }
    std::optional<UpdateManifest> ReadManifest() override;
    std::filesystem::path StageInstaller(const UpdateManifest& manifest, const std::filesystem::path& stagingFolder,
                                         const Progress& progress, std::stop_token stop) override;

    // True for "https" addresses, and for "http" ones whose host is this machine.
    static bool IsAllowedAddress(std::string_view address);

private:
    void Download(const std::string& address, const std::filesystem::path& target, const Progress& progress,
                  std::stop_token stop);

    std::shared_ptr<common::HttpClient> client_;
    std::string platformAddress_;
    std::string channel_;
    std::chrono::milliseconds manifestLimit_;
};

}  // namespace vc::core::updates
