#pragma once

#include <string>
#include <string_view>

#include "Core/Analysis/CrtBacktestResult.h"

namespace vc::core::rendering {

// A candle-range backtest result with the chart it was computed for. A run may finish after the
// chart has switched to another symbol or timeframe; its result must not be shown there.
struct CrtBacktestOutcome {
    std::string InstrumentKey;  // see KeyOf
    analysis::CrtBacktestResult Result;

    // The instrument key of a chart: symbol, "|", timeframe label.
    static std::string KeyOf(std::string_view symbol, std::string_view timeframeLabel);

    bool operator==(const CrtBacktestOutcome&) const = default;
};

}  // namespace vc::core::rendering
