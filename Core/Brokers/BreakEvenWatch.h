#pragma once

#include <cstdint>
#include <optional>

#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

// An armed break-even trigger of the open position.
struct BreakEvenWatch {
    Side EntrySide = Side::Buy;  // Buy for a long position
    double TriggerPrice = 0;
    std::int32_t OffsetTicks = 0;  // passed on to BreakEvenAsync
    bool WaitsForStop = false;     // made from a plan with a stop leg

    // A buy entry's bid at or above the trigger, a sell entry's ask at or below it.
    bool IsReached(std::optional<double> bid, std::optional<double> ask) const noexcept {
        if (EntrySide == Side::Buy) return bid && *bid >= TriggerPrice;
        return ask && *ask <= TriggerPrice;
    }

    bool operator==(const BreakEvenWatch&) const = default;
};

}  // namespace vc::core::brokers
