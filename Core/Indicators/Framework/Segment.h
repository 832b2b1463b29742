#pragma once

#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A straight line between two chart points (times in epoch seconds, prices in price units). The
// label is drawn at the end point in the line colour.
struct Segment {
    double StartTime = 0;
    double StartPrice = 0;
    double EndTime = 0;
    double EndPrice = 0;
    std::string Color;
    double Width = 1.0;
    bool Dashed = false;
    std::string Label;

    bool operator==(const Segment& o) const noexcept {
        using common::SameDouble;
        return SameDouble(StartTime, o.StartTime) && SameDouble(StartPrice, o.StartPrice) &&
               SameDouble(EndTime, o.EndTime) && SameDouble(EndPrice, o.EndPrice) && Color == o.Color &&
               SameDouble(Width, o.Width) && Dashed == o.Dashed && Label == o.Label;
    }
};

}  // namespace vc::core::indicators
