#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "Core/Replay/ReplayCounters.h"
#include "Core/Replay/ReplayStats.h"
#include "Core/Replay/ReplayTrade.h"

namespace vc::core::replay {

// What a backtest returns.
struct ReplayResult {
    std::vector<ReplayTrade> Trades;  // closed trades, in closing order
    ReplayStats Stats;
    ReplayCounters Counters;
    std::int32_t Candles = 0;  // candles simulated
    std::int32_t Days = 0;     // tape days of the series
    std::chrono::nanoseconds Elapsed{0};
    // Tape days that could not be read during the simulation: their candles ran without trades.
    std::int32_t SkippedDays = 0;
    // Tape days whose records changed since the series was built: their candles ran without
    // trades, and the next run rebuilds the series.
    std::int32_t ChangedDays = 0;

    // Every day's trades were replayed.
    bool Clean() const noexcept { return SkippedDays == 0 && ChangedDays == 0; }

    bool operator==(const ReplayResult&) const = default;
};

}  // namespace vc::core::replay
