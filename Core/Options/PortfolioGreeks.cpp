/*
 * Turns option positions into exposures and adds them up per underlying. ByUnderlying groups the
 * positions, Summarize totals one group, and ExposureOf does the arithmetic for one position. An
 * empty result from ExposureOf is what tells Summarize to count a position without adding it.
 */
#include "Core/Options/PortfolioGreeks.h"

#include <map>

namespace vc::core::options {

std::optional<PositionExposure> PortfolioGreeks::ExposureOf(const OptionPosition& position) noexcept {
    if (!position.Greeks) return std::nullopt;
    const OptionGreeks& g = *position.Greeks;
    // The sign of the quantity carries into every figure: -2 contracts with multiplier 100 are
    // -200 units, so a delta of 0.5 gives -100 delta units.
    const double units = position.Quantity * position.Multiplier;
    const double s = g.UnderlyingPrice;
    // The values are matched to PositionExposure's fields by position, so the two orders must
    // change together. With 100 units, gamma 0.02 and an underlying at 50, the dollar gamma is 100
    // * 0.02 * 50 * 50 / 100 = 50.
    return PositionExposure{units * g.Delta,      units * g.Delta * s, units * g.Gamma,      units * g.Gamma * s * s / 100,
                            units * g.Vega,       units * g.Theta,     units * g.OptionPrice};
}

std::vector<UnderlyingExposure> PortfolioGreeks::ByUnderlying(std::span<const OptionPosition> positions) {
    // The map keeps its keys sorted, which gives the result its order.
    std::map<std::string, std::vector<OptionPosition>> groups;
    for (const OptionPosition& p : positions) groups[p.Underlying].push_back(p);
    std::vector<UnderlyingExposure> result;
    result.reserve(groups.size());
    for (const auto& [underlying, group] : groups) result.push_back(Summarize(underlying, group));
    return result;
}

UnderlyingExposure PortfolioGreeks::Summarize(std::string underlying, std::span<const OptionPosition> positions) {
    UnderlyingExposure summary{std::move(underlying), static_cast<std::int32_t>(positions.size()), 0, {}};
    std::int32_t kept = 0;
    PositionExposure& t = summary.Total;
    for (const OptionPosition& p : positions) {
        const std::optional<PositionExposure> e = ExposureOf(p);
        if (!e) continue;
        ++kept;
        t.DeltaUnits += e->DeltaUnits;
        t.DollarDelta += e->DollarDelta;
        t.GammaUnits += e->GammaUnits;
        t.DollarGamma += e->DollarGamma;
        t.Vega += e->Vega;
        t.Theta += e->Theta;
        t.Value += e->Value;
    }
    // With 5 positions of which 3 have greeks, this is 2.
    summary.PositionsWithoutGreeks = summary.Positions - kept;
    return summary;
}

}  // namespace vc::core::options
