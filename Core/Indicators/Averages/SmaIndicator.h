/*
 * Plugs the simple average into the shared moving-average drawing. A window holding a non-finite
 * close yields NaN, and the base class leaves a gap in the line there.
 */
#pragma once

#include "Core/Indicators/Averages/MovingAverageIndicator.h"

namespace vc::core::indicators {

// The simple moving average ("sma").
class SmaIndicator final : public MovingAverageIndicator {
public:
    static constexpr std::string_view IndicatorKey = "sma";

    std::string_view Key() const override;
    std::string_view Title() const override { return "SMA"; }
    std::vector<double> Compute(Averages::Candles candles, int period) const override {
        return Averages::Simple(candles, period);
    }
};

}  // namespace vc::core::indicators
