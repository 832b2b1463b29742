#pragma once

#include <functional>
#include <vector>

#include "Core/Engine/FootprintCandle.h"
#include "Core/Engine/Timeframe.h"

namespace vc::core::engine {

// Where a feed posts the candles rebuilt from recorded ticks for one side pane.
struct SideRecordedSink {
    engine::Timeframe Timeframe;
    std::function<void(std::vector<FootprintCandle>)> Sink;
};

}  // namespace vc::core::engine
