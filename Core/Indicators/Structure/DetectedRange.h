#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A consolidation zone found in a list of closed candles (indices into that list).
struct DetectedRange {
    std::int32_t FirstIndex = 0;
    std::int32_t LastIndex = 0;
    double Top = 0;
    double Bottom = 0;
    bool IsActive = false;  // price has not left it

    bool operator==(const DetectedRange& o) const noexcept {
        return FirstIndex == o.FirstIndex && LastIndex == o.LastIndex && common::SameDouble(Top, o.Top) &&
               common::SameDouble(Bottom, o.Bottom) && IsActive == o.IsActive;
    }
};

}  // namespace vc::core::indicators
