#pragma once
// The Heikin-Ashi transform of a run of candles, one bar per candle. Each bar depends on every
// earlier candle of the input, so callers drawing a window start the input some candles earlier.

#include <span>
#include <vector>

#include "Core/Market/HeikinAshiBar.h"

namespace vc::core::market {

class HeikinAshi {
public:
    struct Candle {
        double Open = 0;
        double High = 0;
        double Low = 0;
        double Close = 0;
    };

    // Oldest first; the result has the same length and order.
    static std::vector<HeikinAshiBar> Compute(std::span<const Candle> candles);
};

}  // namespace vc::core::market
