#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/Indicators/Structure/StrongObSettings.h"

namespace vc::core::replay {

// What a backtest runs: the tapes, the date range and candle length, the strategy and order-block
// settings, the contract's tick, the account and the costs and fill rules.
struct ReplaySettings {
    std::string TickFolder;
    std::string Instrument = "MES";  // as in the tape names
    std::chrono::year_month_day From{std::chrono::year{2025}, std::chrono::January, std::chrono::day{1}};
    std::chrono::year_month_day To{std::chrono::year{2026}, std::chrono::September, std::chrono::day{18}};
    std::int32_t TimeframeSeconds = 60;
    autostrategies::AutoStrategySettings Strategy;  // normalised before use
    indicators::StrongObSettings Ob;
    double TickSize = 0.25;
    double PointValue = 5;  // dollars per 1.0 of price per contract
    double StartingCapital = 20000;
    double CommissionPerSideUsd = 0.8;  // per contract
    std::int32_t EntryThroughTicks = 1;   // ticks beyond the entry a trade must reach to fill it
    std::int32_t TargetThroughTicks = 1;  // ticks beyond the target a trade must reach to fill it
    std::int32_t StopSlippageTicks = 1;   // ticks against the position when a stop fills

    bool operator==(const ReplaySettings&) const = default;
};

}  // namespace vc::core::replay
