#pragma once
// The statistics of a backtest: counts, win rate, profit factor, averages, expectancy, the mean
// and spread of the result in ticks, drawdown, losing streak, best and worst Madrid day, the
// equity curve, and the key figures by month of exit, hour of entry and side. Pure functions.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Core/Replay/PeriodStats.h"
#include "Core/Replay/ReplayStats.h"
#include "Core/Replay/ReplayTrade.h"

namespace vc::core::replay {

class ReplayStatistics {
public:
    // The trades in any order (a stable sort by exit time puts them in order); the commission of
    // one whole trade in dollars. A ratio whose divisor would be 0 is 0.
    static ReplayStats Compute(std::span<const ReplayTrade> trades, double commissionsPerTradeDollars);

    // One entry per distinct label, in ordinal order of the labels.
    static std::vector<PeriodStats> Group(std::span<const ReplayTrade> trades,
                                          const std::function<std::string(const ReplayTrade&)>& label);
};

}  // namespace vc::core::replay
