/*
 * Prices each row's gamma at a supposed index level with Black-Scholes, then sums the rows by
 * sign. Both methods only read the parallel arrays, which must have equal lengths because Count()
 * looks at Strike alone and no index is checked.
 */
#include "Core/Gamma/Positions.h"

#include <cmath>

namespace vc::core::gamma {

double Positions::DollarGamma(std::size_t row, double indexPrice) const noexcept {
    const double s = indexPrice * Scale;
    const double k = Strike[row];
    const double sigma = Volatility[row];
    const double t = Years[row];
    // The negated comparisons also reject NaN, which a plain s <= 0 test would let through.
    if (!(s > 0) || !(k > 0) || !(sigma > 0) || !(t > 0) || !std::isfinite(s)) return 0.0;
    const double sqrtT = std::sqrt(t);
    const double d1 = (std::log(s / k) + sigma * (sigma * 0.5) * t) / (sigma * sqrtT);
    const double gamma = std::exp(d1 * (d1 * -0.5)) / 2.5066282746310002 / (s * sigma * sqrtT);
    const double dollars = gamma * OpenInterest[row] * ContractMultiplier * s * s * 0.01;
    return std::isfinite(dollars) && dollars > 0 ? dollars : 0.0;
}

double Positions::SignedTotal(double indexPrice) const noexcept {
    double total = 0;
    for (std::size_t i = 0; i < Count(); ++i) total += Sign[i] * DollarGamma(i, indexPrice);
    return total;
}

}  // namespace vc::core::gamma
