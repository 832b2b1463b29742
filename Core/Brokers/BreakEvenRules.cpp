/*
 * Keeps a break-even's offset at least one tick short of its trigger distance, measuring both in
 * ticks from the entry.
 */
#include "Core/Brokers/BreakEvenRules.h"

#include <algorithm>
#include <cmath>

#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

std::int32_t BreakEvenRules::MaxOffsetTicks(std::int32_t triggerTicks) noexcept {
    return triggerTicks > 0 ? triggerTicks - 1 : 0;
}

std::int32_t BreakEvenRules::MinTriggerTicks(std::int32_t offsetTicks) noexcept {
    // Added in floating point so that the largest offset saturates instead of overflowing.
    return common::SaturateToInt32(static_cast<double>(offsetTicks) + 1);
}

std::optional<std::string> BreakEvenRules::OffsetError(std::int32_t triggerTicks, std::int32_t offsetTicks) {
    if (triggerTicks <= 0 || offsetTicks <= MaxOffsetTicks(triggerTicks)) return std::nullopt;
    return "El offset máximo es " + std::to_string(MaxOffsetTicks(triggerTicks)) + " ticks: el BE (" +
           std::to_string(triggerTicks) + ") menos 1 tick";
}

std::int32_t BreakEvenRules::TriggerDistanceTicks(double entryPrice, double triggerPrice, double tickSize) noexcept {
    // Rounding absorbs binary noise: 0.3 / 0.1 comes out just under 3 and still counts as 3 ticks.
    return common::SaturateToInt32(common::RoundHalfAwayFromZero(std::fabs(triggerPrice - entryPrice) / tickSize, 0));
}

double BreakEvenRules::ClampTriggerPrice(Side entrySide, double entryPrice, double triggerPrice,
                                         std::int32_t offsetTicks, double tickSize) noexcept {
    const int direction = DirectionOf(entrySide);
    const double minimum = (static_cast<double>(offsetTicks) + 1) * tickSize;
    // The slack of a thousandth of a tick lets a trigger exactly at the minimum pass despite
    // rounding noise. For a buy at 100, offset 2 and tick 0.25, a trigger of 100.50 is moved to
    // 100.75.
    if ((triggerPrice - entryPrice) * direction >= minimum - tickSize / 1000) return triggerPrice;
    return common::RoundTenDecimals(entryPrice + minimum * direction);
}

}  // namespace vc::core::brokers
