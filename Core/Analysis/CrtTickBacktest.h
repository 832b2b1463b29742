#pragma once
// Settles every candle-range trade of a recent window of chart candles against the recorded trade
// ticks of each candle, in time order: the entry fills at the first tick at or through it, the
// target exits at its level, the stop at the tick that reaches it. Pure.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Analysis/CrtBacktestResult.h"
#include "Core/Analysis/TrendHistory.h"
#include "Core/Market/CandleList.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Tick.h"

namespace vc::core::analysis {

class CrtTickBacktest {
public:
    // A candle's trade ticks in time order, or none when they are not completely available.
    using TicksOf = std::function<std::optional<std::vector<market::Tick>>(const market::FrozenCandle& candle)>;
    // Whether an epoch second lies inside regular trading hours.
    using IsRth = std::function<bool(double time)>;

    // candles: oldest first, the forming candle last when there is one; trendFilter: already
    // updated with the same candles, or null; isRth: empty for no session split. ticksOf is asked
    // only for candles after a live setup's sweep candle.
    static CrtBacktestResult Run(const market::CandleList& candles, std::int32_t lookbackBars, double riskRewardRatio,
                                 double pointValue, double tickSize, const TicksOf& ticksOf,
                                 const TrendHistory* trendFilter, const IsRth& isRth);
};

}  // namespace vc::core::analysis
