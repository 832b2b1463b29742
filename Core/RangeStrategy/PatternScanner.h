#pragma once
// Sloped consolidations: a pennant, rising and falling wedges, symmetrical, ascending and
// descending triangles. A pattern is an upper line through body-top pivots and a lower line through
// body-bottom pivots, each touched at least MinTouches times, with no body beyond either line by
// more than the tolerance. Once found it is followed until it breaks, runs into its vertex or
// expires, and emits false-breakout and breakout-retest entries as a validated range does. Patterns
// never overlap. A pure function of its arguments: safe on any thread.

#include <cstdint>
#include <optional>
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

    static constexpr double FlatFraction = 0.15;      // a line is flat when it moves at most this share of the height
    static constexpr double ParallelRatio = 0.85;     // end/start height ratio of parallel lines, from
    static constexpr double MaxParallelRatio = 1.15;  // … to
    static constexpr double ConvergingRatio = 0.7;    // the ratio of converging lines, at most

    // A body top or bottom that is a local extreme.
    struct Pivot {
        std::int32_t Index = 0;
        double Price = 0;
        bool operator==(const Pivot& o) const noexcept {
            return Index == o.Index && common::SameDouble(Price, o.Price);
        }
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

    // The best line through two of a side's pivots (in index order, each priced at its body) that
    // holds every body of that side from its first pivot to `end` within `tol` (bodies: the body
    // tops for the upper side, the bottoms for the lower one): the most pivots within `tol` of it;
    // among equals the one whose first pivot comes earlier, then the pair met first. None when no
    // pair holds.
    static std::optional<Line> BestLine(std::span<const Pivot> pivots, bool upperSide, std::span<const double> bodies,
                                        std::int32_t end, double tol);

    // The shape of two lines from the rise of each over the span (u upper, l lower), the height at
    // the start and the ratio of the end height to it. Flat lines are tested before the triangles.
    static std::optional<PatternShape> Classify(double u, double l, double heightAtStart, double ratio);
};

}  // namespace vc::core::rangestrategy
