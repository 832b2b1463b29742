#pragma once

#include <chrono>

namespace vc::core::replay {

// The cumulative net result of a backtest after one trade.
struct EquityPoint {
    std::chrono::system_clock::time_point Time;  // the trade's exit
    double NetDollars = 0;

    bool operator==(const EquityPoint&) const = default;
};

}  // namespace vc::core::replay
