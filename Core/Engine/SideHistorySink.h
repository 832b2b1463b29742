#pragma once

#include <functional>
#include <vector>

#include "Core/Engine/FootprintCandle.h"
#include "Core/Engine/Timeframe.h"

namespace vc::core::engine {

// Where a feed posts the broker history of one side pane, and how many days to load.
struct SideHistorySink {
    engine::Timeframe Timeframe;
    std::function<void(std::vector<FootprintCandle>)> Sink;
    int HistoryDays = 0;
};

}  // namespace vc::core::engine
