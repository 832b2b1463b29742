#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// Two pivots of the same side within the equal-level tolerance: equal highs or equal lows.
struct EqualLevel {
    bool IsHigh = false;
    std::int32_t FirstBar = 0;
    double FirstPrice = 0;
    std::int32_t SecondBar = 0;
    double SecondPrice = 0;
    std::int32_t LabelBar = 0;  // midway between the two pivots

    bool operator==(const EqualLevel& o) const noexcept {
        return IsHigh == o.IsHigh && FirstBar == o.FirstBar && common::SameDouble(FirstPrice, o.FirstPrice) &&
               SecondBar == o.SecondBar && common::SameDouble(SecondPrice, o.SecondPrice) && LabelBar == o.LabelBar;
    }
};

}  // namespace vc::core::indicators
