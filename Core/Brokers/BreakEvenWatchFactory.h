#pragma once

#include <optional>

#include "Core/Brokers/Bracket.h"
#include "Core/Brokers/BreakEvenWatch.h"

namespace vc::core::brokers {

class BreakEvenWatchFactory {
public:
    // The watch of a filled plan: its entry side, break-even price and offset, waiting for a stop
    // when the plan has one; none without a break-even price.
    static std::optional<BreakEvenWatch> WatchFromPlan(const Bracket& plan) noexcept {
        if (!plan.BreakEvenPrice) return std::nullopt;
        return BreakEvenWatch{plan.EntrySide, *plan.BreakEvenPrice, plan.BreakEvenOffsetTicks,
                              plan.StopPrice.has_value()};
    }
};

}  // namespace vc::core::brokers
