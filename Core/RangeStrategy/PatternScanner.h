#pragma once
// Sloped consolidations: a pennant, rising and falling wedges, symmetrical, ascending and
// descending triangles. A pattern is an upper line through body-top pivots and a lower line through
// body-bottom pivots, each touched at least MinTouches times, with no body beyond either line by
// more than the tolerance. Once found it is followed until it breaks, runs into its vertex or
// expires, and emits false-breakout and breakout-retest entries as a validated range does. Patterns
// never overlap. A pure function of its arguments: safe on any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "Core/Common/Numeric.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/PatternScan.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

namespace vc::core::rangestrategy {

class PatternScanner {
public:
    using Candles = std::span<const market::FootprintCandle>;

    static constexpr double FlatFraction = 0.15;     // a line is flat when it moves at most this share of the height
    static constexpr double ParallelRatio = 0.85;    // end/start height ratio of parallel lines, from
    static constexpr double MaxParallelRatio = 1.15;  // … to
    static constexpr double ConvergingRatio = 0.7;   // the ratio of converging lines, at most

    // A body top or bottom that is a local extreme.
    struct Pivot {
        std::int32_t Index = 0;
        double Price = 0;
        bool operator==(const Pivot& o) const noexcept { return Index == o.Index && common::SameDouble(Price, o.Price); }
    };

    // A line through the pivot First with Slope per candle, touched by Touches pivots, the latest
    // at candle LastTouch.
    struct Line {
        Pivot First;
        double Slope = 0;
        std::int32_t Touches = 0;
        std::int32_t LastTouch = 0;

        double At(double x) const noexcept { return First.Price + (x - First.Index) * Slope; }
        bool operator==(const Line& o) const noexcept {
            return First == o.First && common::SameDouble(Slope, o.Slope) && Touches == o.Touches &&
                   LastTouch == o.LastTouch;
        }
    };

    // Empty unless TradePatterns is on, the tick size is positive and there are at least
    // MinPatternCandles + 3 candles. Settings are used as given.
    static PatternScan Scan(Candles candles, const RangeStrategySettings& settings, double tickSize);
};

}  // namespace vc::core::rangestrategy
