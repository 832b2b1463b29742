#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::hedge {

// A hedge signal at the close of the bar that broke structure.
struct HedgeSignal {
    double Time = 0;  // the bar's CloseTime
    double Price = 0;  // the bar's Close

    bool operator==(const HedgeSignal& o) const noexcept {
        return common::SameDouble(Time, o.Time) && common::SameDouble(Price, o.Price);
    }
};

}  // namespace vc::core::hedge
