/*
 * Looks up and changes the legs of an exit plan by name, matches the plan to its entry order and
 * works out what a leg would yield.
 */
#include "Core/Brokers/Bracket.h"

#include "Core/Brokers/BracketLegs.h"

namespace vc::core::brokers {

bool Bracket::MatchesEntry(const Order& order) const noexcept {
    // A plan without an entry kind or price matches no order.
    return order.Side == EntrySide && EntryKind && *EntryKind == order.Kind && EntryPrice &&
           *EntryPrice == order.Price && order.Quantity == Quantity;
}

std::optional<double> Bracket::PriceOf(std::string_view leg) const noexcept {
    if (leg == BracketLegs::Stop) return StopPrice;
    if (leg == BracketLegs::Target) return TargetPrice;
    // Unknown names end up here too, and in SetPrice they overwrite the break-even price.
    return BreakEvenPrice;
}

void Bracket::SetPrice(std::string_view leg, std::optional<double> price) noexcept {
    if (leg == BracketLegs::Stop)
        StopPrice = price;
    else if (leg == BracketLegs::Target)
        TargetPrice = price;
    else
        BreakEvenPrice = price;
}

std::optional<double> Bracket::OutcomePoints(std::string_view leg, double entryPrice) const noexcept {
    const std::optional<double> price = PriceOf(leg);
    if (!price) return std::nullopt;
    // A buy of 3 at 100 with its stop at 98 gives (98 - 100) * 1 * 3 = -6.
    return (*price - entryPrice) * DirectionOf(EntrySide) * Quantity;
}

}  // namespace vc::core::brokers
