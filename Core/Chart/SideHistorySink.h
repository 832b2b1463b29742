#pragma once

#include <functional>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

// Where a feed posts the broker history of one side pane, and how many days to load; Replace
// starts the pane over on the instrument and given candles in one step (ResetWithHistory).
struct SideHistorySink {
    market::Timeframe Timeframe;
    std::function<void(std::vector<market::FootprintCandle>)> Sink;
    int HistoryDays = 0;
    std::function<void(const market::Instrument&, std::vector<market::FootprintCandle>)> Replace;
};

}  // namespace vc::core::chart
