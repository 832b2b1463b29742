#pragma once

#include <optional>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A rectangle in time and price. Without EndTime it runs to the right edge of the plot. The label
// is drawn inside in the border colour (at full opacity) when the zone is at least 10 px tall.
struct Zone {
    double StartTime = 0;
    std::optional<double> EndTime;
    double Bottom = 0;
    double Top = 0;
    std::string FillColor;
    std::string BorderColor;
    std::string Label;

    bool operator==(const Zone& o) const noexcept {
        using common::SameDouble;
        const bool sameEnd =
            EndTime.has_value() == o.EndTime.has_value() && (!EndTime || SameDouble(*EndTime, *o.EndTime));
        return SameDouble(StartTime, o.StartTime) && sameEnd && SameDouble(Bottom, o.Bottom) &&
               SameDouble(Top, o.Top) && FillColor == o.FillColor && BorderColor == o.BorderColor && Label == o.Label;
    }
};

}  // namespace vc::core::indicators
