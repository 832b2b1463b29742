#pragma once
// Horizontal consolidation ranges after a strong push (the impulse): a range is validated by
// repeated touches of one edge (candle bodies only), followed until it breaks, fails or expires,
// and emits limit entries on the candle where each setup becomes known: the two entries inside a
// freshly validated range, a false breakout (a close outside, then a close back inside) and a
// breakout retest (two closes outside). A range after a bullish impulse is a "P", after a bearish
// one a "B". A pure function of its arguments: safe on any thread, nothing kept between calls.

#include <cstdint>
#include <span>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/RangeScan.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

namespace vc::core::rangestrategy {

class RangeScanner {
public:
    using Candles = std::span<const market::FootprintCandle>;

    // One forward pass with at most one live range. Empty for no candles or a tick size that is
    // not positive. Settings are used as given: ImpulseCandles and AtrPeriod below 1 count as 1,
    // and a stop is never closer than one tick.
    static RangeScan Scan(Candles candles, const RangeStrategySettings& settings, double tickSize);

    // The average true range of every candle: the plain mean of the true ranges while fewer than
    // `period` candles are in, Wilder's smoothing after. A period below 1 counts as 1.
    static std::vector<double> Atr(Candles candles, std::int32_t period);

    // Price on the tick grid: halves to even.
    static double Snap(double price, double tickSize);
};

}  // namespace vc::core::rangestrategy
