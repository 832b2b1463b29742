#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Brokers/BreakEvenPlan.h"
#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

class BreakEvenPlanner {
public:
    // Where the break-even stop of the position goes (the average snapped to the grid, moved by the
    // offset in the position's favour) and which own exit stops move there, or why nothing can be
    // done. Both sides of the quote are required; a side that is not a finite number counts as
    // absent. The protective flag plays no part. Pure.
    static BreakEvenPlan PlanBreakEven(std::int32_t positionQuantity, double averagePrice,
                                       const std::vector<Order>& orders, std::optional<double> bid,
                                       std::optional<double> ask, double tickSize, std::int32_t offsetTicks);
};

}  // namespace vc::core::brokers
