/*
 * Answers questions about a built plan: its side, its price in either sign convention, its money
 * and its text. OrderPrice flips the sign only for a single sold leg, and IsWorseThanNatural and
 * Dollars use the same flip to turn a limit price back into a signed net before they compare or
 * multiply.
 */
#include "Core/Options/OptionOrderPlan.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::options {

std::string OptionOrderPlan::Action() const {
    if (Legs.size() == 1) return Legs.front().Action;
    return "BUY";
}

double OptionOrderPlan::Multiplier() const noexcept { return Legs.empty() ? 0.0 : Legs.front().Leg.Multiplier; }

std::string OptionOrderPlan::Underlying() const { return Legs.empty() ? std::string() : Legs.front().Leg.Underlying; }

double OptionOrderPlan::OrderPrice(double signedNet) const noexcept {
    const bool singleSale = Legs.size() == 1 && Legs.front().Action == "SELL";
    // A single option sold at a net of -2.5 is sent at 2.5; a combination at -2.5 stays at -2.5.
    return singleSale ? -signedNet : signedNet;
}

bool OptionOrderPlan::IsWorseThanNatural(double orderPrice) const noexcept {
    // As a signed net, higher is worse on both sides: with a natural net of -2.50, selling one
    // option at 2.40 gives -2.40, which is worse.
    return SignedNetOf(orderPrice) > NaturalNetPerShare + WorseTolerance;
}

double OptionOrderPlan::Dollars(double orderPrice) const noexcept {
    // A combination at -1.5 with multiplier 100 and 2 units gives 100 * -1.5 * 2 = -300, money
    // received.
    return Multiplier() * SignedNetOf(orderPrice) * Contracts;
}

std::string OptionOrderPlan::Describe() const {
    std::string text;
    for (const OptionOrderLeg& l : Legs) {
        if (!text.empty()) text += " / ";
        // The ratio is widened to 64 bits before the product, which may not fit in 32.
        text += fmt::format("{} {} {} {} {}{}", l.Action == "BUY" ? "compra" : "vende",
                            static_cast<std::int64_t>(l.Ratio) * Contracts, l.Leg.Underlying, l.Leg.Expiry,
                            common::FormatNumber(l.Leg.Strike, "0.####", common::NumberCulture::Spanish),
                            l.Leg.Right == OptionRight::Put ? "P" : "C");
    }
    return text;
}

}  // namespace vc::core::options
