#pragma once
// One point of the equity curve: a trade's exit time and the cumulative result up to it.

#include "Core/Common/Numeric.h"

namespace vc::core::journal {

struct EquityPoint {
    double Time = 0;   // epoch seconds
    double Value = 0;  // cumulative gross result

    bool operator==(const EquityPoint& o) const noexcept {
        return common::SameDouble(Time, o.Time) && common::SameDouble(Value, o.Value);
    }
};

}  // namespace vc::core::journal
