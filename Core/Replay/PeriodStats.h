#pragma once

#include <cstdint>
#include <string>

namespace vc::core::replay {

// The key figures of the backtest trades of one month, hour of entry or side.
struct PeriodStats {
    std::string Label;
    std::int32_t Trades = 0;
    std::int32_t Wins = 0;  // NetDollars > 0
    double NetDollars = 0;
    double MeanTicks = 0;  // mean GrossTicks

    bool operator==(const PeriodStats&) const = default;
};

}  // namespace vc::core::replay
