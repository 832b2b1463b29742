#pragma once

namespace vc::core::options {

// Exposures of one option position, or their total, in units of the underlying and in money.
struct PositionExposure {
    double DeltaUnits = 0;
    double DollarDelta = 0;
    double GammaUnits = 0;  // change of DeltaUnits per unit move of the underlying
    double DollarGamma = 0;  // for a 1 % move of the underlying
    double Vega = 0;  // money per point of implied volatility
    double Theta = 0;
    double Value = 0;  // negative when short

    bool operator==(const PositionExposure&) const = default;
};

}  // namespace vc::core::options
