#pragma once
// Prices as whole numbers of ticks. Every price that is compared, bucketed or sent to a broker
// goes through PriceToTicks and back through TicksToPrice.

#include <cmath>
#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::market {

class PriceMath {
public:
    // Decimals needed to print a price on the tick grid: the tick size written as
    // "0.################" and its digits after the point counted (0.25 -> 2, 5 -> 0). Cached per
    // tick size for the life of the process; never fails.
    static int DecimalsOf(double tickSize);

    // The nearest whole number of ticks, halves up (2.5 -> 3, -2.5 -> -2), after cleaning the
    // ratio of floating-point noise at 9 decimals; saturates to the 32-bit range, NaN gives 0.
    static std::int32_t PriceToTicks(double price, double tickSize) noexcept {
        double r = price / tickSize;
        if (std::fabs(r) < 1e16) r = common::RoundHalfAwayFromZero(r, 9);
        return common::SaturateToInt32(std::floor(r + 0.5));
    }

    // The price of a whole number of ticks, rounded to the tick size's decimals (halves away from
    // zero) below 1e16. An ArgumentOutOfRangeError when the tick size needs more than 15 decimals.
    static double TicksToPrice(std::int64_t ticks, double tickSize);

    static double SnapToTick(double price, double tickSize) {
        return TicksToPrice(PriceToTicks(price, tickSize), tickSize);
    }
};

}  // namespace vc::core::market
