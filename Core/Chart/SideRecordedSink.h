#pragma once

#include <functional>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

// Where a feed posts the candles rebuilt from recorded ticks for one side pane.
struct SideRecordedSink {
    market::Timeframe Timeframe;
    std::function<void(std::vector<market::FootprintCandle>)> Sink;
};

}  // namespace vc::core::chart
