#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// The extremes of one finished day, week or month and the bars where they were first reached.
struct PeriodLevels {
    double High = 0;
    std::int32_t HighBar = 0;
    double Low = 0;
    std::int32_t LowBar = 0;

    bool operator==(const PeriodLevels& o) const noexcept {
        return common::SameDouble(High, o.High) && HighBar == o.HighBar && common::SameDouble(Low, o.Low) &&
               LowBar == o.LowBar;
    }
};

}  // namespace vc::core::indicators
