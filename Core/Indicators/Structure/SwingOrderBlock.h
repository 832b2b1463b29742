#pragma once

#include <optional>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// An order block: the candle before a two-candle swing with displacement and a gap (or, hidden,
// a candle whose wick absorbed aggressive volume), with how far the swing carried it.
struct SwingOrderBlock {
    bool IsBullish = false;  // demand below price, else supply above it
    bool IsHidden = false;
    double StartTime = 0;               // open time of the block candle
    std::optional<double> TouchTime;    // open time of the first later candle at its proximal edge
    double High = 0;
    double Low = 0;
    double Power = 0;         // swing extent beyond the block, in block heights
    bool IsLiquidity = false; // the first swing candle swept the block's far side
    bool HasBos = false;      // an internal break of structure followed within a few bars

    bool operator==(const SwingOrderBlock& o) const noexcept {
        using common::SameDouble;
        const bool sameTouch = TouchTime.has_value() == o.TouchTime.has_value() &&
                               (!TouchTime || SameDouble(*TouchTime, *o.TouchTime));
        return IsBullish == o.IsBullish && IsHidden == o.IsHidden && SameDouble(StartTime, o.StartTime) && sameTouch &&
               SameDouble(High, o.High) && SameDouble(Low, o.Low) && SameDouble(Power, o.Power) &&
               IsLiquidity == o.IsLiquidity && HasBos == o.HasBos;
    }
};

}  // namespace vc::core::indicators
