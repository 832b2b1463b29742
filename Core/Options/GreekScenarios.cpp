/*
 * Sums a second-order estimate of profit and loss over option positions.
 */
#include "Core/Options/GreekScenarios.h"

#include "Core/Options/PortfolioGreeks.h"

namespace vc::core::options {

double GreekScenarios::ProfitAndLoss(std::span<const OptionPosition> positions, double movePercent,
                                     double volatilityPoints) noexcept {
    double total = 0;
    for (const OptionPosition& p : positions) {
        const std::optional<PositionExposure> e = PortfolioGreeks::ExposureOf(p);
        // ExposureOf must give nothing for a position without greeks, because p.Greeks is
        // dereferenced below.
        if (!e) continue;
        const double dS = movePercent * p.Greeks->UnderlyingPrice / 100;
        // With dS = 1, delta 100, gamma 10, vega 20 and one volatility point: 100 + 5 + 20 = 125.
        total += dS * e->DeltaUnits + dS * (e->GammaUnits * 0.5 * dS) + volatilityPoints * e->Vega;
    }
    return total;
}

}  // namespace vc::core::options
