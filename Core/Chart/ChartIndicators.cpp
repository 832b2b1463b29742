/*
 * Turns a pane's active indicator set into the plain settings value the engine works from, lifting
 * the options of the candle-range item into separate fields.
 */
#include "Core/Chart/ChartIndicators.h"

#include <algorithm>

#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Structure/CrtIndicator.h"

namespace vc::core::chart {

ChartIndicators ChartIndicators::From(const indicators::ActiveIndicators& active) {
    ChartIndicators result;
    result.Selections = active.Selections();
    const auto& selections = *result.Selections;
    const auto crt = std::find_if(selections.begin(), selections.end(), [](const indicators::IndicatorSelection& s) {
        return s.Key == indicators::CrtIndicator::IndicatorKey;
    });
    if (crt != selections.end()) {
        // Settings of another type give null here; the analysis then stays off and the defaults
        // (ratio 1.5, 100 bars) remain.
        if (const auto* settings = crt->Settings.TryAs<indicators::CrtSettings>()) {
            result.CrtEnabled = true;
            result.CrtRiskReward = settings->RiskRewardRatio;
            result.CrtLookbackBars = settings->LookbackBars;
            result.CrtTrendOnly = settings->TrendOnly;
        }
    }
    return result;
}

}  // namespace vc::core::chart
