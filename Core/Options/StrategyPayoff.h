#pragma once
// A strategy of option legs valued at expiry: each leg is worth its intrinsic value, an unpriced
// leg costs 0. The payoff is linear between strikes and follows one slope above the highest, so a
// few key prices give its extremes and break-evens exactly. A NaN strike or price propagates into
// the values and is never a break-even.

#include <cstdint>
#include <span>
#include <vector>

#include "Core/Options/PayoffPoint.h"
#include "Core/Options/PayoffSummary.h"
#include "Core/Options/StrategyLeg.h"

namespace vc::core::options {

class StrategyPayoff {
public:
    static constexpr double ZeroTolerance = 1e-9;
    static constexpr double BreakEvenSpacing = 1e-7;

    // Per unit: max(0, price − strike) for a call, max(0, strike − price) for a put.
    static double Intrinsic(const StrategyLeg& leg, double price) noexcept;
    // Money at expiry of all legs at that price. Allocates nothing.
    static double ProfitAt(std::span<const StrategyLeg> legs, double underlyingPrice) noexcept;
    // Profit change per unit rise above the highest strike: the calls' quantity × multiplier.
    static double UpperSlope(std::span<const StrategyLeg> legs) noexcept;
    // The strikes and 0, once each, ascending.
    static std::vector<double> KeyPrices(std::span<const StrategyLeg> legs);
    static PayoffSummary Summary(std::span<const StrategyLeg> legs);
    // The zeros of the line through the (price, value) points that continues with the slope above
    // the last one; a zero inside a flat stretch of zeros, or at price 0, is none.
    static std::vector<double> BreakEvens(std::span<const double> prices, std::span<const double> values,
                                          double upperSlope);
    // Whether a neighbour of values[index] is also zero.
    static bool FlatZeroAround(std::span<const double> values, std::int32_t index) noexcept;
    // The payoff's vertices (strikes, break-evens, the spot when above 0) with margins of at least
    // 4 % and 5 % of the spot on both sides, never below 0; ascending. Empty without legs.
    static std::vector<PayoffPoint> Curve(std::span<const StrategyLeg> legs, double spot);
};

}  // namespace vc::core::options
