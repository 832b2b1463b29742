#pragma once

namespace vc::core::options {

// The broker's figures for one option, per unit of the underlying.
struct OptionGreeks {
    double Delta = 0;
    double Gamma = 0;
    double Vega = 0;  // per point of implied volatility
    double Theta = 0;
    double ImpliedVolatility = 0;  // a fraction
    double UnderlyingPrice = 0;  // the figures were computed at this price
    double OptionPrice = 0;

    bool operator==(const OptionGreeks&) const = default;
};

}  // namespace vc::core::options
