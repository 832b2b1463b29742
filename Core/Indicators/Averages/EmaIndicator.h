/*
 * Plugs the exponential average into the shared moving-average drawing: the base class picks the
 * candles and the segments to draw, and calls Compute here for the values.
 */
#pragma once

#include "Core/Indicators/Averages/MovingAverageIndicator.h"

namespace vc::core::indicators {

// The exponential moving average ("ema").
class EmaIndicator final : public MovingAverageIndicator {
public:
    static constexpr std::string_view IndicatorKey = "ema";

    std::string_view Key() const override;
    std::string_view Title() const override { return "EMA"; }
    std::vector<double> Compute(Averages::Candles candles, int period) const override {
        return Averages::Exponential(candles, period);
    }
};

}  // namespace vc::core::indicators
