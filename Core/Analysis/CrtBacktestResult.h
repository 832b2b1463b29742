#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analysis/CrtTally.h"
#include "Core/Common/Numeric.h"

namespace vc::core::analysis {

// The outcome of a candle-range tick backtest.
struct CrtBacktestResult {
    std::int32_t WindowBars = 0;    // candles in which a setup could be detected
    std::int32_t Wins = 0;          // trades closed at the target
    std::int32_t Losses = 0;        // trades closed at the stop
    std::int32_t Open = 0;          // 1 when the run ends with a filled trade still open
    std::int32_t NotFilled = 0;     // setups dropped by a close beyond the swept extreme before the fill
    std::int32_t Pending = 0;       // 1 when the run ends with a setup not yet filled
    std::int32_t Unverifiable = 0;  // live setups or trades dropped for want of a candle's ticks
    double NetPoints = 0;           // sum of (exit - fill) x direction over closed trades
    double NetR = 0;                // sum of points / planned risk
    double NetDollars = 0;          // NetPoints x point value, one contract
    bool TrendOnly = false;         // the run used the trend filter
    std::optional<CrtTally> Rth;    // trades swept inside regular hours, when hours were given
    std::optional<CrtTally> Eth;    // the other trades, when hours were given

    std::int32_t Closed() const noexcept { return Wins + Losses; }
    // Wins / Closed; absent without a closed trade.
    std::optional<double> WinRate() const noexcept {
        if (Closed() == 0) return std::nullopt;
        return static_cast<double>(Wins) / Closed();
    }

    // The summary as short Spanish lines (money masked while amounts are hidden).
    std::vector<std::string> Lines() const;

    bool operator==(const CrtBacktestResult& o) const noexcept {
        using common::SameDouble;
        return WindowBars == o.WindowBars && Wins == o.Wins && Losses == o.Losses && Open == o.Open &&
               NotFilled == o.NotFilled && Pending == o.Pending && Unverifiable == o.Unverifiable &&
               SameDouble(NetPoints, o.NetPoints) && SameDouble(NetR, o.NetR) &&
               SameDouble(NetDollars, o.NetDollars) && TrendOnly == o.TrendOnly && Rth == o.Rth && Eth == o.Eth;
    }
};

}  // namespace vc::core::analysis
