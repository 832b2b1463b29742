#pragma once
// Limits between a break-even's trigger distance and its offset, as the trading panel enforces them.

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

class BreakEvenRules {
public:
    // The offset stays at least one tick short of the trigger distance: max(0, trigger - 1).
    static std::int32_t MaxOffsetTicks(std::int32_t triggerTicks) noexcept;
    static std::int32_t MinTriggerTicks(std::int32_t offsetTicks) noexcept;

    // "El offset máximo es 3 ticks: el BE (4) menos 1 tick" when the offset is too large for a
    // planned trigger; none otherwise.
    static std::optional<std::string> OffsetError(std::int32_t triggerTicks, std::int32_t offsetTicks);

    // |trigger - entry| in whole ticks, halves away from zero, saturated; 0 for a non-number.
    static std::int32_t TriggerDistanceTicks(double entryPrice, double triggerPrice, double tickSize) noexcept;

    // The trigger when it lies at least (offset + 1) ticks from the entry in the position's favour;
    // otherwise the entry moved by that distance.
    static double ClampTriggerPrice(Side entrySide, double entryPrice, double triggerPrice, std::int32_t offsetTicks,
                                    double tickSize) noexcept;
};

}  // namespace vc::core::brokers
