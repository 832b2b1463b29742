#pragma once

#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// One bar of the strip under the candles, in the column of the candle at Time. Value is a signed
// strength, normally within -1..1: positive values rise from the strip's middle line.
struct PanelBar {
    double Time = 0;
    double Value = 0;
    std::string Color;
    bool Emphasized = false;

    bool operator==(const PanelBar& o) const noexcept {
        return common::SameDouble(Time, o.Time) && common::SameDouble(Value, o.Value) && Color == o.Color &&
               Emphasized == o.Emphasized;
    }
};

}  // namespace vc::core::indicators
