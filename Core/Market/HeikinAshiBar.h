#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::market {

// One Heikin-Ashi candle.
struct HeikinAshiBar {
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;

    // An unchanged bar (open = close) counts as bullish.
    bool IsBullish() const noexcept { return Close >= Open; }

    bool operator==(const HeikinAshiBar& o) const noexcept {
        using common::SameDouble;
        return SameDouble(Open, o.Open) && SameDouble(High, o.High) && SameDouble(Low, o.Low) &&
               SameDouble(Close, o.Close);
    }
};

}  // namespace vc::core::market
