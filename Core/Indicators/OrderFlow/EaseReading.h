#pragma once

#include "Core/Common/Numeric.h"
#include "Core/Indicators/OrderFlow/EaseConfirmation.h"

namespace vc::core::indicators {

// The ease of both sides of a candle relative to their medians (0 where there is none).
struct EaseReading {
    double Bullish = 0;
    double Bearish = 0;
    EaseConfirmation Confirmation = EaseConfirmation::None;

    static constexpr EaseReading None() noexcept { return {}; }

    bool operator==(const EaseReading& o) const noexcept {
        return common::SameDouble(Bullish, o.Bullish) && common::SameDouble(Bearish, o.Bearish) &&
               Confirmation == o.Confirmation;
    }
};

}  // namespace vc::core::indicators
