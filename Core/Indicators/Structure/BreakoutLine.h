#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Structure/BreakoutLevelType.h"

namespace vc::core::indicators {

// The drawn line of a level broken with a signal.
struct BreakoutLine {
    double Price = 0;
    BreakoutLevelType Type = BreakoutLevelType::Resistance;
    std::int32_t PivotBar = 0;
    std::int32_t EndBar = 0;
    bool IsExpired = false;

    bool operator==(const BreakoutLine& o) const noexcept {
        return common::SameDouble(Price, o.Price) && Type == o.Type && PivotBar == o.PivotBar && EndBar == o.EndBar &&
               IsExpired == o.IsExpired;
    }
};

}  // namespace vc::core::indicators
