#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analysis/TrendDirection.h"
#include "Core/Common/Numeric.h"

namespace vc::core::analysis {

// What the heads-up display shows: the trend of the chart's timeframe and of the ones above it,
// their confluence, the volatility, the session warning and the closed profit and loss.
struct HudSnapshot {
    std::vector<std::string> Labels;           // chart timeframe's code, then each higher one's
    std::vector<TrendDirection> Directions;    // same order as Labels
    TrendDirection Confluence = TrendDirection::None;
    std::int32_t VolatilityTicks = 0;
    double VolatilityDollars = 0;
    bool SessionWarning = false;               // a session open is at most 5 minutes away
    std::optional<double> ClosedPnlDollars;

    // More than half of the followed timeframes have no trend.
    bool IsRanging() const noexcept {
        const auto none = std::count(Directions.begin(), Directions.end(), TrendDirection::None);
        return none * 2 > static_cast<std::ptrdiff_t>(Directions.size());
    }

    bool operator==(const HudSnapshot& o) const noexcept {
        return Labels == o.Labels && Directions == o.Directions && Confluence == o.Confluence &&
               VolatilityTicks == o.VolatilityTicks && common::SameDouble(VolatilityDollars, o.VolatilityDollars) &&
               SessionWarning == o.SessionWarning && ClosedPnlDollars.has_value() == o.ClosedPnlDollars.has_value() &&
               (!ClosedPnlDollars || common::SameDouble(*ClosedPnlDollars, *o.ClosedPnlDollars));
    }
};

}  // namespace vc::core::analysis
