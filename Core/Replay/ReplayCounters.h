#pragma once

#include <cstdint>

namespace vc::core::replay {

// The order counts of a whole backtest.
struct ReplayCounters {
    std::int32_t OrdersPlaced = 0;
    std::int32_t OrdersFilled = 0;
    std::int32_t Expired = 0;                // unfilled after MaxIdleCandles candles
    std::int32_t CancelledAtSessionEnd = 0;  // a candle closed outside the trading windows
    std::int32_t CancelledForRoom = 0;       // the oldest, to make room for a new one
    std::int32_t CancelledByHardStop = 0;    // the daily loss limit was reached
    std::int32_t BlockedByGuard = 0;         // refused for a reason other than a used zone
    std::int32_t StillOpenAtEnd = 0;         // positions open after the last candle

    bool operator==(const ReplayCounters&) const = default;
};

}  // namespace vc::core::replay
