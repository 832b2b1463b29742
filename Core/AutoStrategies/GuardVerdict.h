#pragma once

#include <cstdint>

namespace vc::core::autostrategies {

// The order guard's answer to a placement.
enum class GuardVerdict : std::int32_t {
    Allowed = 0,          // may be sent; the guard has recorded it
    Stopped = 1,          // the daily hard stop is engaged
    ZoneAlreadyUsed = 2,  // this zone was already admitted since the last new day
    Busy = 3,             // an admitted placement has not finished yet
    CancelBlock = 4,      // the pause after a cancellation is still running
    MaxLiveOrders = 5,    // the strategy already has MaxLiveOrders working orders
    MaxPerCandle = 6,     // MaxNewOrdersPerCandle were already admitted on this candle
};

}  // namespace vc::core::autostrategies
