#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A zig-zag pivot: a bar's high (swing high) or low (swing low).
struct ElliottPivot {
    std::int32_t Index = 0;  // position of the bar in the bar list
    double Time = 0;         // its open time
    double Price = 0;
    bool IsHigh = false;

    bool operator==(const ElliottPivot& o) const noexcept {
        return Index == o.Index && common::SameDouble(Time, o.Time) && common::SameDouble(Price, o.Price) &&
               IsHigh == o.IsHigh;
    }
};

}  // namespace vc::core::indicators
