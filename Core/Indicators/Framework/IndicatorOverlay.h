#pragma once

#include <string>

#include "Core/Indicators/Framework/Overlay.h"

namespace vc::core::indicators {

// The result of one indicator instance in a chart snapshot: the part computed from the closed
// candles and the part that depends on the forming candle (empty for indicators without one).
struct IndicatorOverlay {
    std::string Key;  // the indicator's catalogue key
    indicators::Overlay Closed;
    indicators::Overlay Live;

    bool operator==(const IndicatorOverlay&) const = default;
};

}  // namespace vc::core::indicators
