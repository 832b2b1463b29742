#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// One large trade flagged by the big-trades indicator.
struct Bubble {
    double OpenTime = 0;          // open time of the candle that holds the trade
    std::int32_t PriceTicks = 0;  // trade price in ticks
    double Size = 0;
    bool IsBuy = false;           // aggressor at the ask
    double Ratio = 0;             // size over the threshold in force (1 or more)

    bool operator==(const Bubble& o) const noexcept {
        return common::SameDouble(OpenTime, o.OpenTime) && PriceTicks == o.PriceTicks &&
               common::SameDouble(Size, o.Size) && IsBuy == o.IsBuy && common::SameDouble(Ratio, o.Ratio);
    }
};

}  // namespace vc::core::indicators
