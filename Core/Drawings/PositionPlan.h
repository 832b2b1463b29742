#pragma once
// Entry, stop and target of a long or short position drawing.

#include <cmath>
#include <optional>

#include "Core/Drawings/Drawing.h"
#include "Core/Drawings/PositionProgress.h"
#include "Core/Market/PriceBarList.h"

namespace vc::core::drawings {

struct PositionPlan {
    double Entry = 0;
    double Stop = 0;
    double Target = 0;

    bool operator==(const PositionPlan&) const = default;

    double RiskPoints() const noexcept { return std::fabs(Entry - Stop); }
    double RewardPoints() const noexcept { return std::fabs(Target - Entry); }
    std::optional<double> RewardToRisk() const noexcept {
        if (RiskPoints() == 0) return std::nullopt;
        return RewardPoints() / RiskPoints();
    }

    // The plan of a Long or Short drawing with at least three points.
    static std::optional<PositionPlan> Of(const Drawing& drawing) noexcept;

    // The value limited to the range between a and b, in either order.
    static double Between(double value, double a, double b) noexcept;

    // Scans the candles from the one holding the entry time until one reaches the target or the
    // stop (included). The direction follows the prices: long when the target is above the entry.
    PositionProgress ProgressIn(market::PriceBarList candles, double entryTime, double barSeconds) const noexcept;
};

}  // namespace vc::core::drawings
