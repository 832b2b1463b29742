#pragma once

#include <cstdint>
#include <optional>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A three-candle gap: bullish when the third candle's low lies above the first's high, bearish when
// its high lies below the first's low.
struct FairValueGap {
    std::int32_t Direction = 1;  // 1 bullish, -1 bearish
    double Bottom = 0;
    double Top = 0;
    double StartTime = 0;              // open time of the middle candle
    std::optional<double> FilledTime;  // open time of the candle that traded back to its far edge

    bool operator==(const FairValueGap& o) const noexcept {
        using common::SameDouble;
        const bool sameFill = FilledTime.has_value() == o.FilledTime.has_value() &&
                              (!FilledTime || SameDouble(*FilledTime, *o.FilledTime));
        return Direction == o.Direction && SameDouble(Bottom, o.Bottom) && SameDouble(Top, o.Top) &&
               SameDouble(StartTime, o.StartTime) && sameFill;
    }
};

}  // namespace vc::core::indicators
