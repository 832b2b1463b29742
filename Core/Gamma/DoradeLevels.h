#pragma once
// The DORADE key-level service: its two downloads (shared for 30 seconds per URL and symbol), the
// readers of its documents, the expiration for a horizon, and how its levels replace or add to
// the own ones.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Gamma/DoradeExpiry.h"
#include "Core/Gamma/GammaLevels.h"
#include "Core/Gamma/GammaLine.h"

namespace vc::core::gamma {

struct GammaLevelsSettings;

class DoradeLevels {
public:
    static constexpr std::string_view KeyFileName = "dorade.key";
    static constexpr std::string_view Origin = "https://api.doradetrade.com";
    static constexpr std::string_view PrimaryPath = "/api/v1/gamma/key-levels/primary";
    static constexpr std::string_view SecondaryPath = "/api/v1/gamma/key-levels/secondary";
    static constexpr std::chrono::seconds DownloadTimeout{20};
    static constexpr std::chrono::seconds SharedDownloadLife{30};
    static constexpr std::size_t MaxBodyBytes = 4u << 20;

    static std::string PrimaryLevelsUrl(std::string_view origin = Origin);
    static std::string SecondaryLevelsUrl(std::string_view origin = Origin);
    // "dorade.key" in the per-user data folder.
    static std::filesystem::path KeyPath();

    // The document of `url` for a symbol, shared with every caller that asked for the same URL and
    // symbol in the last 30 seconds (by `nowUtc`) unless that download failed. Offline: an
    // InvalidOperationError "descargas desactivadas"; no key file: "falta la clave en " + path.
    static std::string SharedDownload(const std::string& url, const std::string& symbol,
                                      const std::filesystem::path& keyPath, std::chrono::sys_seconds nowUtc);
    // One POST of {"symbol": …} with the key read now from the key file.
    static std::string PostAsync(const std::string& url, const std::string& symbol, const std::filesystem::path& keyPath);

    static std::vector<DoradeExpiry> Parse(std::string_view json);
    static std::vector<DoradeExpiry> MergeSecondary(const std::vector<DoradeExpiry>& primary,
                                                    std::string_view secondaryJson);
    // The farthest expiration with fewer than maxDays days left, else the nearest one.
    static std::optional<DoradeExpiry> ForHorizon(const std::vector<DoradeExpiry>& expiries, int maxDays);
    static GammaLevels Apply(const GammaLevels& own, const DoradeExpiry& dorade);
    static bool WantsSecondary(const GammaLevelsSettings& settings);
    static std::vector<GammaLine> ExtraLines(const DoradeExpiry& expiry, const GammaLevelsSettings& settings);

    static std::optional<double> SpotOf(const common::JsonValue& item);
    static std::optional<std::chrono::sys_seconds> SnapshotOf(const common::JsonValue& item);
    static std::optional<double> StrikeOf(const common::JsonValue& levels, std::string_view name);
};

}  // namespace vc::core::gamma
