#pragma once
// Bars of a larger timeframe from smaller ones, for the hedge's signal search.

#include <span>
#include <vector>

#include "Core/Hedge/HedgeBar.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::hedge {

class HedgeBars {
public:
    // One target bar per bucket (the target's open time of each bar's open): the first bar's open
    // time (the bucket's) and open, the extreme high and low, the last bar's close and close time. A
    // bucket is returned once a bar ends at its end or later, or, unfinished, when a bar of a later
    // bucket arrives; the bucket being built when the input ends is not returned. Bars oldest first.
    static std::vector<HedgeBar> Aggregate(std::span<const HedgeBar> bars, const market::Timeframe& target);
};

}  // namespace vc::core::hedge
