#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::hedge {

// One bar of the hedge's signal search; times in Unix seconds.
struct HedgeBar {
    double OpenTime = 0;
    double CloseTime = 0;  // the instant the bar ends
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;

    bool operator==(const HedgeBar& o) const noexcept {
        using common::SameDouble;
        return SameDouble(OpenTime, o.OpenTime) && SameDouble(CloseTime, o.CloseTime) && SameDouble(Open, o.Open) &&
               SameDouble(High, o.High) && SameDouble(Low, o.Low) && SameDouble(Close, o.Close);
    }
};

}  // namespace vc::core::hedge
