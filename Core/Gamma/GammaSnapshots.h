#pragma once
// Gamma snapshots from chains, the basis from index points to futures prices, the chart lines and
// the texts of the gamma information box.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Core/Gamma/GammaBasis.h"
#include "Core/Gamma/GammaLine.h"
#include "Core/Gamma/GammaSnapshot.h"
#include "Core/Gamma/GammaStatus.h"

namespace vc::core::gamma {

struct GammaLevelsSettings;

class GammaSnapshots {
public:
    static constexpr int FutureRollBufferDays = 6;
    static constexpr std::array<unsigned, 4> QuarterlyMonths{3, 6, 9, 12};

    static GammaSnapshot Build(const UnderlyingIndex& underlying, const OptionChain& chain,
                               const std::optional<OptionChain>& etfChain, const GammaLevelsSettings& settings,
                               std::chrono::sys_seconds nowUtc, const std::optional<std::string>& etfError);

    static GammaBasis ResolveBasis(const GammaLevelsSettings& settings, const UnderlyingIndex& underlying, double spot,
                                   std::chrono::sys_seconds nowUtc);

    static std::vector<GammaLine> Lines(const GammaSnapshot& snapshot, const GammaLevelsSettings& settings);
    static std::vector<GammaLine> Lines(const GammaLevels& levels, const GammaLevelsSettings& settings);
    static std::vector<GammaLine> LevelLines(const GammaLevels& levels, const GammaLevelsSettings& settings);
    // Lines at exactly the same level become one, labels joined by " & ", the first one's colour.
    static std::vector<GammaLine> Merge(const std::vector<GammaLine>& lines);

    static std::chrono::year_month_day ThirdFriday(int year, unsigned month);
    static std::chrono::year_month_day NextQuarterlyExpiry(std::chrono::year_month_day today);
    // A quarterly future's last trading moment: 09:30 New York of its expiry day, in UTC.
    static std::chrono::sys_seconds FutureExpiryUtc(std::chrono::year_month_day expiry);
    static double FutureYearsToExpiry(std::chrono::year_month_day expiry, std::chrono::sys_seconds nowUtc);
    // spot × (e^(netCarry × years) − 1); 0 for a spot or time that is not positive.
    static double FairValueBasis(double spot, double netCarry, double years);

    // The nearest multiple of the tick, halves to the even one; the price itself for a tick ≤ 0.
    static double RoundToTick(double price, double tickSize);
    static double FutureLevel(double indexLevel, double basis, double tickSize);

    static std::string FlipDetail(const GammaSnapshot& snapshot, double indexPrice, double basis, double tickSize);
    static GammaStatus StatusText(const GammaSnapshot* snapshot, const std::optional<std::string>& error,
                                  const GammaLevelsSettings& settings, const GammaBasis& basis,
                                  std::chrono::sys_seconds nowUtc);
};

}  // namespace vc::core::gamma
