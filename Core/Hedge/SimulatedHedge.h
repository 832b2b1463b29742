#pragma once

#include <optional>

#include "Core/Common/Numeric.h"

namespace vc::core::hedge {

// One simulated short hedge; the exit is absent while it is open.
struct SimulatedHedge {
    double EntryTime = 0;
    double EntryPrice = 0;
    std::optional<double> ExitTime;
    std::optional<double> ExitPrice;

    bool IsOpen() const noexcept { return !ExitTime.has_value(); }

    // EntryPrice - (the exit, else the last price): positive when the short gained.
    double Points(double lastPrice) const noexcept { return EntryPrice - ExitPrice.value_or(lastPrice); }

    bool operator==(const SimulatedHedge& o) const noexcept {
        const auto same = [](const std::optional<double>& a, const std::optional<double>& b) {
            return a.has_value() == b.has_value() && (!a || common::SameDouble(*a, *b));
        };
        return common::SameDouble(EntryTime, o.EntryTime) && common::SameDouble(EntryPrice, o.EntryPrice) &&
               same(ExitTime, o.ExitTime) && same(ExitPrice, o.ExitPrice);
    }
};

}  // namespace vc::core::hedge
