#pragma once

#include <string>

#include "Core/Indicators/Structure/ElliottPivot.h"

namespace vc::core::indicators {

// A point of a wave group: a pivot with its wave label ("1" … "5", "A", "B", "C" or none).
struct ElliottPoint {
    ElliottPivot Pivot;
    std::string Text;
    bool Running = false;  // the end of the unconfirmed running leg

    bool operator==(const ElliottPoint&) const = default;
};

}  // namespace vc::core::indicators
