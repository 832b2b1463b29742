#pragma once

#include "Core/Market/Timeframes.h"

namespace vc::core::market {

// The timeframe of the lower-timeframe view.
struct LowerTimeframe {
    static constexpr int VisibleCandles = 5;

    // The last classic timeframe shorter than the given one; nullptr for M1.
    static const Timeframe* For(const Timeframe& timeframe) noexcept {
        const Timeframe* found = nullptr;
        for (const Timeframe* tf : Timeframes::Classic) {
            if (tf->Seconds >= timeframe.Seconds) break;
            found = tf;
        }
        return found;
    }
};

}  // namespace vc::core::market
