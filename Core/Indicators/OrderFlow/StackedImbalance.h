#pragma once

#include <optional>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A run of consecutive imbalanced levels in one candle.
struct StackedImbalance {
    int Direction = 0;     // 1 buy stack, -1 sell stack
    double Price = 0;      // the lowest level of a buy stack, the highest of a sell stack
    int Levels = 0;
    double StartTime = 0;  // open time of the candle in which it formed
    std::optional<double> TouchedTime;  // open time of the first later candle that traded its price

    bool operator==(const StackedImbalance& o) const noexcept {
        return Direction == o.Direction && common::SameDouble(Price, o.Price) && Levels == o.Levels &&
               common::SameDouble(StartTime, o.StartTime) && TouchedTime.has_value() == o.TouchedTime.has_value() &&
               (!TouchedTime || common::SameDouble(*TouchedTime, *o.TouchedTime));
    }
};

}  // namespace vc::core::indicators
