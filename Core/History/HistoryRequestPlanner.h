#pragma once
// Decides how little history a chart must download: when the bar-history cache already reaches
// back over the requested window, only the gap since its newest candle is asked for.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/History/HistoryRequestPlan.h"
#include "Core/History/IHistoryCache.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::history {

class HistoryRequestPlanner {
public:
    static constexpr int SecondsPerDay = 86400;
    static constexpr int SecondsPerWeek = 604800;
    static constexpr int GapSafetyBars = 2;
    static constexpr int MinimumSecondsRequest = 60;

    // Without a usable cache (none, nothing cached, not reaching back to the window start, no
    // candles loaded, or any error raised by it) the plan downloads the whole window.
    static HistoryRequestPlan Plan(IHistoryCache* cache, std::string_view symbol, std::string_view contract,
                                   const market::Timeframe& timeframe, int historyDays, double tickSize, double now);

    // The cached candles with the fresh ones put in over them (a fresh candle replaces the cached
    // one of the same open time), by open time ascending; the fresh list itself when nothing is
    // cached.
    static std::vector<market::FootprintCandle> Merge(std::vector<market::FootprintCandle> cached, std::vector<market::FootprintCandle> fresh);

    // Broker duration of a request that covers the missing seconds plus GapSafetyBars candles:
    // weeks for W1, days for daily candles or more than a day, else seconds.
    static std::string GapDuration(const market::Timeframe& timeframe, double missingSeconds);

    // Ceiling of numerator / denominator for a positive denominator.
    static std::int64_t CeilingDivide(std::int64_t numerator, std::int64_t denominator) noexcept;
};

}  // namespace vc::core::history
