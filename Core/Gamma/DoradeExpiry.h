#pragma once
// The DORADE key levels of one option expiration.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vc::core::gamma {

struct DoradeExpiry {
    using LevelMap = std::map<std::string, double, std::less<>>;

    std::chrono::year_month_day Expiry{};
    int DaysToExpiry = 0;
    std::optional<double> PutWall;    // "P1"
    std::optional<double> ZeroGamma;  // "HVL"
    std::optional<double> CallWall;   // "C1"
    std::optional<double> Spot;
    std::optional<std::chrono::sys_seconds> SnapshotAt;
    std::shared_ptr<const LevelMap> Secondary;  // every level of the secondary document; compared by identity

    const LevelMap& SecondaryLevels() const noexcept { return Secondary ? *Secondary : NoLevels(); }
    static const LevelMap& NoLevels() noexcept;

    bool operator==(const DoradeExpiry&) const = default;
};

}  // namespace vc::core::gamma
