#pragma once

#include <optional>
#include <vector>

namespace vc::core::options {

// A strategy at expiry: its extremes, break-evens and net premium.
struct PayoffSummary {
    std::optional<double> MaxProfit;  // absent when unlimited
    std::optional<double> MaxLoss;  // the smallest profit, signed; absent when unlimited
    bool UnlimitedProfit = false;  // grows without bound as the underlying rises
    bool UnlimitedLoss = false;
    std::vector<double> BreakEvens;  // ascending, no two closer than 1e-7
    double NetPremium = 0;  // positive a net debit, negative a net credit

    bool operator==(const PayoffSummary&) const = default;
};

}  // namespace vc::core::options
