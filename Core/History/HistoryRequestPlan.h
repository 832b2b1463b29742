#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Market/FootprintCandle.h"

namespace vc::core::history {

// What a chart's history load asks the broker for.
struct HistoryRequestPlan {
    // Duration of the request that fetches only the gap since the cache ("1600 S", "2 D", "3 W");
    // absent when the whole window is downloaded.
    std::optional<std::string> GapDuration;
    // Candles taken from the cache; empty when the whole window is downloaded.
    std::vector<market::FootprintCandle> Cached;
    // Epoch second where the requested history window starts.
    double WindowStart = 0;

    // Cached candles compare by what a cache holds of them: open time, prices, bar volume and
    // tick size.
    bool operator==(const HistoryRequestPlan& o) const noexcept;
};

}  // namespace vc::core::history
