/*
 * Answers both questions from the single rule in TradingLogic, so the menu and the gesture cannot
 * disagree.
 */
#include "Core/Brokers/OrderSuggestions.h"

#include "Core/Brokers/TradingLogic.h"

namespace vc::core::brokers {

std::vector<std::pair<Side, OrderKind>> OrderSuggestions::For(double price, double referencePrice) {
    return TradingLogic::SuggestedOrdersFor(price, referencePrice);
}

std::optional<Side> OrderSuggestions::SideFor(OrderKind kind, double price, double referencePrice) {
    // With a price above the reference, Stop finds Buy and Limit finds Sell; Market finds nothing.
    for (const auto& [side, suggested] : For(price, referencePrice))
        if (suggested == kind) return side;
    return std::nullopt;
}

}  // namespace vc::core::brokers
