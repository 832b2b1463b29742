/*
 * Computes the room for further entry orders as the tighter of the order limit and the available
 * funds.
 */
#include "Core/AutoStrategies/OrderCapacity.h"

#include <algorithm>
#include <cmath>

#include "Core/Common/Numeric.h"

namespace vc::core::autostrategies {

std::int32_t OrderCapacity::Additional(const AutoStrategySettings& settings, std::optional<double> availableFunds,
                                       std::int32_t liveOrders) {
    // Widened to 64 bits so that the subtraction cannot overflow.
    std::int64_t room = std::int64_t{settings.MaxLiveOrders} - liveOrders;
    if (availableFunds && !(settings.MarginPerContract <= 0)) {
        const double funds = std::max(0.0, *availableFunds);
        // Funds of 9000 with a margin of 2000 and 2 contracts give floor(2.25) = 2 orders, even if
        // the limit leaves room for 5.
        const std::int32_t byFunds =
            common::SaturateToInt32(std::floor(funds / (settings.MarginPerContract * settings.Contracts)));
        room = std::min<std::int64_t>(room, byFunds);
    }
    return room > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(room, INT32_MAX)) : 0;
}

std::int32_t OrderCapacity::Total(const AutoStrategySettings& settings, std::optional<double> availableFunds,
                                  std::int32_t liveOrders) {
    // Orders above the limit still count: 8 live with a limit of 6 give 8 + 0 = 8.
    const std::int64_t total = std::int64_t{liveOrders} + Additional(settings, availableFunds, liveOrders);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX));
}

}  // namespace vc::core::autostrategies
