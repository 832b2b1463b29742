#pragma once

#include <functional>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

// Where a feed posts the broker history of one side pane, and how many days to load.
struct SideHistorySink {
    market::Timeframe Timeframe;
    std::function<void(std::vector<market::FootprintCandle>)> Sink;
    int HistoryDays = 0;
};

}  // namespace vc::core::chart
