#pragma once

#include <cstdint>
#include <optional>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A fair-value gap crossed completely by a short run of candles, expected to act the other way.
struct InverseFairValueGap {
    std::int32_t Direction = 1;  // of the inverse gap: 1 bullish, -1 bearish (the origin gap's opposite)
    double Bottom = 0;
    double Top = 0;
    double StartTime = 0;           // open time of the crossing candle
    std::optional<double> EndTime;  // open time of the candle that closed back through it
    double OriginTime = 0;          // open time of the origin gap's middle candle

    bool operator==(const InverseFairValueGap& o) const noexcept {
        using common::SameDouble;
        const bool sameEnd =
            EndTime.has_value() == o.EndTime.has_value() && (!EndTime || SameDouble(*EndTime, *o.EndTime));
        return Direction == o.Direction && SameDouble(Bottom, o.Bottom) && SameDouble(Top, o.Top) &&
               SameDouble(StartTime, o.StartTime) && sameEnd && SameDouble(OriginTime, o.OriginTime);
    }
};

}  // namespace vc::core::indicators
