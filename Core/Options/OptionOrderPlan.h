#pragma once
// A strategy as one broker order: a single option, or a combination of two to four legs with
// integer ratios. Prices are per unit of the underlying; a combination is always bought at its
// signed net (positive a debit, negative a credit), a single option keeps its side and is sent at
// a positive price.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Options/OptionOrderLeg.h"

namespace vc::core::options {

struct OptionOrderPlan {
    std::vector<OptionOrderLeg> Legs;  // in the strategy's order
    std::int32_t Contracts = 0;  // combination units, or a single option's contracts
    double NaturalNetPerShare = 0;  // one unit at the legs' natural prices; positive a debit

    static constexpr double WorseTolerance = 1e-9;

    bool IsCombo() const noexcept { return Legs.size() > 1; }
    // "BUY" for a combination, else the single leg's action.
    std::string Action() const;
    // Of the first leg (0 and "" for a plan without legs).
    double Multiplier() const noexcept;
    std::string Underlying() const;

    // The limit price to send for a signed net: the same number, negated for a single sold option.
    double OrderPrice(double signedNet) const noexcept;
    // The signed net of a limit price; the inverse of OrderPrice (which is its own inverse).
    double SignedNetOf(double orderPrice) const noexcept { return OrderPrice(orderPrice); }
    // Pays more, or receives less, than the natural price (by more than 1e-9).
    bool IsWorseThanNatural(double orderPrice) const noexcept;
    // Money of the whole order at that limit: positive paid, negative received.
    double Dollars(double orderPrice) const noexcept;
    // "vende 2 SPX E 5000P / compra 2 SPX E 4950P": side, contracts, underlying, expiry, strike
    // ("0.####" in Spanish) and right, per leg.
    std::string Describe() const;

    bool operator==(const OptionOrderPlan&) const = default;
};

}  // namespace vc::core::options
