#pragma once
// The chart engine's indicator configuration, built from a pane's active indicator set: the
// switches of the candle-range pattern analysis and the visible indicator instances.

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/IndicatorSelection.h"

namespace vc::core::indicators {
class ActiveIndicators;
}  // namespace vc::core::indicators

namespace vc::core::chart {

struct ChartIndicators {
    bool CrtEnabled = false;
    double CrtRiskReward = 1.5;
    std::int32_t CrtLookbackBars = 100;
    bool CrtTrendOnly = false;
    // In display order; none or empty means no overlays.
    std::optional<std::vector<indicators::IndicatorSelection>> Selections;

    // The visible selections of the set; the candle-range analysis is on, with the options of its
    // "crt" item, when a visible "crt" item holds candle-range settings.
    static ChartIndicators From(const indicators::ActiveIndicators& active);

    bool operator==(const ChartIndicators& o) const {
        return CrtEnabled == o.CrtEnabled && common::SameDouble(CrtRiskReward, o.CrtRiskReward) &&
               CrtLookbackBars == o.CrtLookbackBars && CrtTrendOnly == o.CrtTrendOnly && Selections == o.Selections;
    }
};

}  // namespace vc::core::chart
