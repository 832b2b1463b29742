#pragma once

#include <cstdint>
#include <span>

#include "Core/Common/Numeric.h"
#include "Core/Hedge/SimulatedHedge.h"

namespace vc::core::hedge {

// The summary of a list of simulated hedges, open ones valued at the last price.
struct HedgeStats {
    std::int32_t Count = 0;
    std::int32_t Losing = 0;  // Points below 0
    double TotalPoints = 0;

    double Dollars(double pointValue, std::int32_t contracts) const noexcept {
        return TotalPoints * pointValue * contracts;
    }

    static HedgeStats Of(std::span<const SimulatedHedge> hedges, double lastPrice) noexcept;

    bool operator==(const HedgeStats& o) const noexcept {
        return Count == o.Count && Losing == o.Losing && common::SameDouble(TotalPoints, o.TotalPoints);
    }
};

}  // namespace vc::core::hedge
