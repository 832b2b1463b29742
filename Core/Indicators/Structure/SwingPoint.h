#pragma once

#include <cstdint>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A pivot of the swing scale, labelled "HH", "LH", "HL" or "LL".
struct SwingPoint {
    bool IsHigh = false;
    std::int32_t Bar = 0;
    double Price = 0;
    std::string Text;

    bool operator==(const SwingPoint& o) const noexcept {
        return IsHigh == o.IsHigh && Bar == o.Bar && common::SameDouble(Price, o.Price) && Text == o.Text;
    }
};

}  // namespace vc::core::indicators
