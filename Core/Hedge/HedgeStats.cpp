/*
 * Sums up the hedges in one pass; a hedge at exactly 0 points is counted but not as losing, and an
 * empty list leaves all totals at zero.
 */
#include "Core/Hedge/HedgeStats.h"

namespace vc::core::hedge {

HedgeStats HedgeStats::Of(std::span<const SimulatedHedge> hedges, double lastPrice) noexcept {
    HedgeStats s;
    s.Count = static_cast<std::int32_t>(hedges.size());
    for (const SimulatedHedge& h : hedges) {
        const double points = h.Points(lastPrice);
        if (points < 0) ++s.Losing;
        s.TotalPoints += points;
    }
    return s;
}

}  // namespace vc::core::hedge
