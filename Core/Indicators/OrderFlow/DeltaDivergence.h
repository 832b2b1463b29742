#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A disagreement between two consecutive pivots of price and the day's cumulative delta at them.
struct DeltaDivergence {
    double FromTime = 0;   // open time of the earlier pivot's candle
    double FromPrice = 0;
    double ToTime = 0;     // open time of the later pivot's candle
    double ToPrice = 0;
    bool IsBullish = false;  // between pivot lows
    bool IsHidden = false;

    bool operator==(const DeltaDivergence& o) const noexcept {
        using common::SameDouble;
        return SameDouble(FromTime, o.FromTime) && SameDouble(FromPrice, o.FromPrice) &&
               SameDouble(ToTime, o.ToTime) && SameDouble(ToPrice, o.ToPrice) && IsBullish == o.IsBullish &&
               IsHidden == o.IsHidden;
    }
};

}  // namespace vc::core::indicators
