#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// One point of an oscillator series.
struct PanelPoint {
    double Time = 0;
    double Value = 0;

    bool operator==(const PanelPoint& o) const noexcept {
        return common::SameDouble(Time, o.Time) && common::SameDouble(Value, o.Value);
    }
};

}  // namespace vc::core::indicators
