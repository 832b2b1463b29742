#pragma once

namespace vc::core::indicators {

// A swing high or low that price has not traded through since it formed.
struct LiquidityPivot {
    int Index = 0;      // position of the bar in the input lists
    double Price = 0;   // the bar's high or low
    bool IsHigh = false;

    bool operator==(const LiquidityPivot&) const = default;
};

}  // namespace vc::core::indicators
