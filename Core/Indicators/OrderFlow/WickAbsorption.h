#pragma once

#include "Core/Indicators/OrderFlow/WickDominance.h"

namespace vc::core::indicators {

// A large share of a candle's volume printed in its close-side wick.
struct WickAbsorption {
    bool IsUpperWick = false;  // the wick lies above the close
    int Percent = 0;           // wick volume as a whole percentage of the candle's volume
    WickDominance Dominance = WickDominance::Balanced;

    bool operator==(const WickAbsorption&) const = default;
};

}  // namespace vc::core::indicators
