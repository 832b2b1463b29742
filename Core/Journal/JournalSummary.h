/*
 * Carries the figures that JournalStatistics::Summarize fills in, together with the unit for hold
 * times. Every field starts at 0, so a default-constructed summary is also the result for an empty
 * list. Equality compares every field, with the floating-point ones going through SameDouble.
 */
#pragma once
// The summary figures of a list of closed trades (gross, in the trades' money).

#include <chrono>
#include <cstdint>
#include <ratio>

#include "Core/Common/Numeric.h"

namespace vc::core::journal {

// A duration in 100-nanosecond units.
using HoldDuration = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

struct JournalSummary {
    std::int32_t Trades = 0;
    std::int32_t Wins = 0;       // result > 0
    std::int32_t Losses = 0;     // result < 0
    std::int32_t BreakEven = 0;  // Trades − Wins − Losses
    double NetPnl = 0;
    double GrossProfit = 0;
    double GrossLoss = 0;     // a magnitude
    // Wins over all trades, break-even ones included: 2 wins, 1 loss and 2 break-even trades give
    // 0.4.
    double WinRate = 0;       // fraction
    // Stays 0 when there is neither profit nor loss.
    double ProfitFactor = 0;  // +∞ with profit and no loss
    double AverageWin = 0;
    double AverageLoss = 0;   // a magnitude
    double AverageTrade = 0;
    double LargestWin = 0;
    double LargestLoss = 0;   // negative
    double WinLossRatio = 0;  // +∞ with wins and no losses
    double MaxDrawdown = 0;   // a magnitude
    std::int32_t MaxConsecutiveWins = 0;
    std::int32_t MaxConsecutiveLosses = 0;
    std::int32_t LongTrades = 0;
    std::int32_t ShortTrades = 0;
    double LongPnl = 0;
    double ShortPnl = 0;
    // The mean over all trades, where a trade that exits before its entry adds 0.
    HoldDuration AverageHold{0};
    // Summed quantities, held at the 32-bit limits if the sum goes beyond them.
    std::int32_t Contracts = 0;
    // Days with at least one exit. A day that sums to 0 counts here but as neither winning nor
    // losing.
    std::int32_t TradingDays = 0;
    std::int32_t WinningDays = 0;
    std::int32_t LosingDays = 0;
    double BestDay = 0;
    // The lowest daily sum, which is positive when every day made money.
    double WorstDay = 0;

    // The summary of no trades.
    static const JournalSummary Empty;

    // A new field must be added to this list by hand, or summaries that differ only there compare
    // equal.
    bool operator==(const JournalSummary& o) const noexcept {
        using common::SameDouble;
        return Trades == o.Trades && Wins == o.Wins && Losses == o.Losses && BreakEven == o.BreakEven &&
               SameDouble(NetPnl, o.NetPnl) && SameDouble(GrossProfit, o.GrossProfit) &&
               SameDouble(GrossLoss, o.GrossLoss) && SameDouble(WinRate, o.WinRate) &&
               SameDouble(ProfitFactor, o.ProfitFactor) && SameDouble(AverageWin, o.AverageWin) &&
               SameDouble(AverageLoss, o.AverageLoss) && SameDouble(AverageTrade, o.AverageTrade) &&
               SameDouble(LargestWin, o.LargestWin) && SameDouble(LargestLoss, o.LargestLoss) &&
               SameDouble(WinLossRatio, o.WinLossRatio) && SameDouble(MaxDrawdown, o.MaxDrawdown) &&
               MaxConsecutiveWins == o.MaxConsecutiveWins && MaxConsecutiveLosses == o.MaxConsecutiveLosses &&
               LongTrades == o.LongTrades && ShortTrades == o.ShortTrades && SameDouble(LongPnl, o.LongPnl) &&
               SameDouble(ShortPnl, o.ShortPnl) && AverageHold == o.AverageHold && Contracts == o.Contracts &&
               TradingDays == o.TradingDays && WinningDays == o.WinningDays && LosingDays == o.LosingDays &&
               SameDouble(BestDay, o.BestDay) && SameDouble(WorstDay, o.WorstDay);
    }
};

// Defined outside the struct because the type is still incomplete inside it; inline allows the
// header in several source files.
inline const JournalSummary JournalSummary::Empty{};

}  // namespace vc::core::journal
