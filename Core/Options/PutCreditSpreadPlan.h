#pragma once

#include <cstdint>

#include "Core/Options/StrategyLeg.h"

namespace vc::core::options {

// One sold put above one bought put of the same series and size, for a credit below the width.
struct PutCreditSpreadPlan {
    StrategyLeg ShortPut;
    StrategyLeg LongPut;
    std::int32_t Contracts = 0;  // spreads: the bought leg's quantity
    double CreditPerShare = 0;  // short price − long price; above 0 and below the width

    static constexpr double TickTolerance = 1e-9;

    double Multiplier() const noexcept { return ShortPut.Multiplier; }
    double Width() const noexcept { return ShortPut.Strike - LongPut.Strike; }
    double MaxProfit() const noexcept { return CreditPerShare * Multiplier() * Contracts; }
    // A positive amount, unlike the payoff summary's signed loss.
    double MaxLoss() const noexcept { return (Width() - CreditPerShare) * Multiplier() * Contracts; }
    double BreakEven() const noexcept { return ShortPut.Strike - CreditPerShare; }
    // The credit down to a whole number of ticks, an exact multiple kept despite rounding noise:
    // the limit to ask for.
    double LimitCredit(double tick = 0.01) const noexcept;

    bool operator==(const PutCreditSpreadPlan&) const = default;
};

}  // namespace vc::core::options
