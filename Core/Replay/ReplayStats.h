#pragma once

#include <cstdint>
#include <vector>

#include "Core/Replay/EquityPoint.h"
#include "Core/Replay/PeriodStats.h"

namespace vc::core::replay {

// The statistics of a backtest's closed trades; dollars are net of commissions unless said
// otherwise, days, months and hours are Madrid's.
struct ReplayStats {
    std::int32_t Trades = 0;
    std::int32_t Wins = 0;    // NetDollars > 0
    std::int32_t Losses = 0;  // NetDollars < 0
    double WinRate = 0;       // 0 to 1
    double GrossTicks = 0;
    double NetDollars = 0;
    double CommissionsDollars = 0;  // already inside NetDollars
    double ProfitFactor = 0;        // gross won / gross lost; may be +infinity
    double AverageWinDollars = 0;
    double AverageLossDollars = 0;  // <= 0
    double ExpectancyDollars = 0;
    double MeanTicksPerTrade = 0;
    double TicksStandardDeviation = 0;  // sample
    double TicksConfidence95 = 0;       // half-width of the 95 % interval of the mean
    double MaxDrawdownDollars = 0;      // >= 0
    std::int32_t MaxLosingStreak = 0;
    double BestDayDollars = 0;
    double WorstDayDollars = 0;
    std::int32_t TradingDays = 0;
    double AverageFavorableTicks = 0;
    double AverageAdverseTicks = 0;
    std::vector<PeriodStats> ByMonth;  // month of exit
    std::vector<PeriodStats> ByHour;   // hour of entry
    std::vector<PeriodStats> BySide;
    std::vector<EquityPoint> Equity;  // one point per trade, in exit order

    bool operator==(const ReplayStats&) const = default;
};

}  // namespace vc::core::replay
