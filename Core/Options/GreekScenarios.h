#pragma once

#include <span>

#include "Core/Options/OptionPosition.h"

namespace vc::core::options {

class GreekScenarios {
public:
    // Estimated change of value in money when every underlying moves by `movePercent` of its own
    // price and implied volatility by `volatilityPoints`: delta and gamma in the price, vega in the
    // volatility; time does not pass. Positions without greeks add nothing.
    static double ProfitAndLoss(std::span<const OptionPosition> positions, double movePercent,
                                double volatilityPoints) noexcept;
};

}  // namespace vc::core::options
