#pragma once
// A profile range being marked on the chart: its first end is placed, the second follows the pointer.

#include <optional>

#include "Core/Common/Numeric.h"

namespace vc::core::rendering {

struct PendingRange {
    double StartTime = 0;            // open time (epoch seconds) of the candle clicked first
    std::optional<double> PointerX;  // plot pixels; absent while the pointer is off the chart

    bool operator==(const PendingRange& o) const noexcept {
        return common::SameDouble(StartTime, o.StartTime) && PointerX.has_value() == o.PointerX.has_value() &&
               (!PointerX || common::SameDouble(*PointerX, *o.PointerX));
    }
};

}  // namespace vc::core::rendering
