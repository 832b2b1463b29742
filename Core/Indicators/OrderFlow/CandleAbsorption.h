#pragma once

#include <optional>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/OrderFlow/WickAbsorption.h"

namespace vc::core::indicators {

// The absorption signals of one candle.
struct CandleAbsorption {
    std::optional<WickAbsorption> Wick;
    int EffortSignal = 0;  // 1 selling absorbed, -1 buying absorbed, 0 none
    double High = 0;
    double Low = 0;

    bool operator==(const CandleAbsorption& o) const noexcept {
        return Wick == o.Wick && EffortSignal == o.EffortSignal && common::SameDouble(High, o.High) &&
               common::SameDouble(Low, o.Low);
    }
};

}  // namespace vc::core::indicators
