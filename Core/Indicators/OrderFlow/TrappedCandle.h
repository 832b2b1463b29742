#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A candle that closed away from a wick traded mostly by one aggressive side.
struct TrappedCandle {
    bool Longs = false;  // rising candle, upper wick bought; else falling candle, lower wick sold
    int Percent = 0;     // share of the wick's volume on the trapped side, whole percent
    double High = 0;
    double Low = 0;

    bool operator==(const TrappedCandle& o) const noexcept {
        return Longs == o.Longs && Percent == o.Percent && common::SameDouble(High, o.High) &&
               common::SameDouble(Low, o.Low);
    }
};

}  // namespace vc::core::indicators
