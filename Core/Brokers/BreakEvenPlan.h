#pragma once

#include <optional>
#include <vector>

#include "Core/Brokers/BreakEvenResult.h"
#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

// Where a break-even puts the stop and which of the session's stops move there.
struct BreakEvenPlan {
    BreakEvenResult Result = BreakEvenResult::NoPosition;
    double StopPrice = 0;  // on the tick grid; 0 unless Applied
    // The own stops to move to StopPrice; none unless Applied; empty when Applied and no stop works,
    // which asks for a new protective stop.
    std::optional<std::vector<Order>> StopsToMove;

    const std::vector<Order>& StopsToMoveOrEmpty() const noexcept {
        static const std::vector<Order> none;
        return StopsToMove ? *StopsToMove : none;
    }

    bool operator==(const BreakEvenPlan&) const = default;
};

}  // namespace vc::core::brokers
