#pragma once
// Gamma exposure of option chains: dollar gamma per contract summed into strike buckets, walls,
// absolute gamma, zero gamma, large-gamma strikes, the total-gamma profile with its flip, and the
// regime at a price. Pure functions, index points throughout.

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Core/Gamma/GammaLevels.h"
#include "Core/Gamma/GammaRegime.h"
#include "Core/Gamma/OptionContract.h"
#include "Core/Gamma/Positions.h"

namespace vc::core::gamma {

struct GammaLevelsSettings;

class GammaCalculation {
public:
    static constexpr int LargeGammaCount = 2;
    static constexpr double DefaultBucketPoints = 5.0;
    static constexpr double ProfileRangePercent = 6.0;
    static constexpr int ExpiryHourEastern = 16;

    // Bucket strike → (call total, put total), ascending.
    using ExposureMap = std::map<double, std::pair<double, double>>;

    static GammaLevels ComputeLevels(std::span<const OptionContract> contracts, double spot,
                                     std::chrono::sys_seconds nowUtc, const GammaLevelsSettings& settings,
                                     const std::vector<OptionContract>* etfContracts, double etfSpot,
                                     double bucketPoints, bool etfInAllLevels);

    static Positions SelectPositions(std::span<const OptionContract> contracts, std::chrono::sys_seconds nowUtc,
                                     int maxDays, bool includeAmMonthly, double scale);

    // 16:00 New York time of the expiry date, in UTC.
    static std::chrono::sys_seconds ExpiryInstantUtc(std::chrono::year_month_day expiry);
    static double YearsToExpiry(std::chrono::year_month_day expiry, std::chrono::sys_seconds nowUtc);

    // The nearest multiple of bucketPoints, halves to the even multiple.
    static double BucketOf(double price, double bucketPoints);

    static void AccumulateExposure(ExposureMap& totals, const Positions& positions, double spot, double bucketPoints);

    static std::vector<double> LargeGammaStrikes(std::span<const StrikeExposure> strikes, const Positions* extraEtf,
                                                 double spot, double bucketPoints);
    static std::vector<GammaProfilePoint> BuildProfile(std::span<const Positions* const> positionsList, double spot,
                                                       double stepPoints);
    static std::optional<double> FindGammaFlip(std::span<const GammaProfilePoint> profile, double spot);
    static std::optional<double> FindZeroGamma(std::span<const StrikeExposure> strikes, double spot);

    // The profile's value at a price (linear between points), none outside it.
    static std::optional<double> TotalGexAt(std::span<const GammaProfilePoint> profile, double price);
    static GammaRegime ClassifyRegime(const GammaLevels& levels, double indexPrice);
};

}  // namespace vc::core::gamma
