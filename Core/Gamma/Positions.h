#pragma once
// The selected contracts of one chain as parallel arrays, and their Black-Scholes dollar gamma
// (zero rate, zero dividend yield).

#include <cstddef>
#include <vector>

namespace vc::core::gamma {

struct Positions {
    static constexpr double ContractMultiplier = 100;

    std::vector<double> Strike;        // option's own price units
    std::vector<double> Years;         // to expiry, 365-day years
    std::vector<double> Volatility;    // fraction per year
    std::vector<double> OpenInterest;  // contracts
    std::vector<double> Sign;          // +1 call, -1 put
    double Scale = 1;                  // option price units per index point

    std::size_t Count() const noexcept { return Strike.size(); }
    double IndexStrike(std::size_t row) const noexcept { return Strike[row] / Scale; }

    // Γ × open interest × 100 × S² × 0.01 with S = indexPrice × Scale: the change of the open
    // interest's dollar delta for a 1 % move. Never negative; 0 for a price or row that gives no
    // finite value (a spot of 0, a strike of 0).
    double DollarGamma(std::size_t row, double indexPrice) const noexcept;
    // Σ sign × dollar gamma at a price.
    double SignedTotal(double indexPrice) const noexcept;

    bool operator==(const Positions&) const = default;
};

}  // namespace vc::core::gamma
