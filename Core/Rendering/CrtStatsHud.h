#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Rendering/CrtBacktestOutcome.h"

namespace vc::core::rendering {

// The block of candle-range backtest statistics in the plot's lower left corner. Positive is
// absent while there is no result (the block is drawn neutral).
struct CrtStatsHud {
    std::vector<std::string> Lines;
    std::optional<bool> Positive;

    // What a frame shows: nothing without candle-range settings or with statistics off; without a
    // tick store, that nothing can be simulated; the latest result when it was computed for the
    // chart's instrument key (symbol|timeframe); otherwise that the run is under way. A result of
    // another instrument or timeframe is never shown.
    static std::optional<CrtStatsHud> For(const std::optional<indicators::CrtSettings>& settings, bool hasTickStore,
                                          const std::optional<CrtBacktestOutcome>& latest,
                                          std::string_view instrumentKey);

    bool operator==(const CrtStatsHud&) const = default;
};

}  // namespace vc::core::rendering
