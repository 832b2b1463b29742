#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// One point of an anchored VWAP: a candle's open time and the average price up to that candle.
struct VwapPoint {
    double Time = 0;
    double Value = 0;

    bool operator==(const VwapPoint& o) const noexcept {
        return common::SameDouble(Time, o.Time) && common::SameDouble(Value, o.Value);
    }
};

}  // namespace vc::core::indicators
