#pragma once

#include "Core/Indicators/Framework/TickMap.h"

namespace vc::core::indicators {

// Per-level sums of a set of footprint candles. A tick is present only where some candle traded a
// positive volume.
struct ProfileData {
    TickMap<double> Volume;  // sell plus buy volume
    TickMap<double> Delta;   // buy minus sell volume
    TickMap<int> Prints;     // number of candles (admitted by the print filter) that traded there
};

}  // namespace vc::core::indicators
