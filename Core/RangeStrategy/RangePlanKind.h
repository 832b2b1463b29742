#pragma once

#include <cstdint>

namespace vc::core::rangestrategy {

// The setup a range or pattern plan trades.
enum class RangePlanKind : std::int32_t {
    FalseBreakout = 0,   // a close outside, then a close back inside: limit at the edge
    RangeTrade = 1,      // inside a freshly validated range: buy the floor, sell the ceiling
    BreakoutRetest = 2,  // two closes outside: limit at the broken edge awaiting the retest
};

}  // namespace vc::core::rangestrategy
