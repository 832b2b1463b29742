#pragma once
// Per closed chart candle: how many of the tracked timeframes (the chart's own and up to two
// higher ones) are in a bullish and in a bearish trend. Its Agrees is the trend filter of the
// candle-range patterns.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Analysis/HudTracker.h"
#include "Core/Analysis/MarketStructureEngine.h"
#include "Core/Analysis/WilderAtr.h"
#include "Core/Market/PriceBarList.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::analysis {

class TrendHistory {
public:
    static constexpr std::int32_t MinimumAgreeing = 2;

    explicit TrendHistory(const market::Timeframe& timeframe);

    void Reset();

    // Processes the closed candles not yet counted; starts over when the series changed (fewer
    // closed candles than counted, another first candle, or another open time at the last
    // counted index).
    void Update(market::PriceBarList candles, std::int32_t closedCount);

    // Whether at least MinimumAgreeing timeframes (every tracked one where fewer are tracked) trend
    // in the direction (> 0 bullish, else bearish) after the candle at this chart index; indices
    // beyond the counted candles use the last counts; false before any count or for a negative
    // index.
    bool Agrees(std::int32_t candleIndex, std::int32_t direction) const;

    // (bullish, bearish) among the higher engines and the chart's engine, now.
    std::pair<std::int32_t, std::int32_t> CountDirections() const;

private:
    market::Timeframe timeframe_;
    std::vector<std::pair<std::int32_t, std::int32_t>> countsAfterCandle_;
    MarketStructureEngine chartEngine_;
    WilderAtr chartAtr_{HudTracker::StructureAtrPeriod};
    std::vector<HudTracker::TimeframeTrend> higher_;
    std::optional<double> firstOpenTime_;
    std::optional<double> lastOpenTime_;
};

}  // namespace vc::core::analysis
