/*
 * Derives a leg's identity, signed premium, diagnostic text and equality from its stored fields.
 * ToString calls Key and Premium, so its text follows any change to either.
 */
#include "Core/Options/StrategyLeg.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Options/ChainQuoteView.h"

namespace vc::core::options {

using common::FormatNumber;
using common::NumberCulture;

std::string StrategyLeg::Key() const {
    // Quantity and price stay out, so a buy and a sale of one contract share the key.
    return fmt::format("{}|{}|{}|{}|{}", Underlying, TradingClass, Expiry, NameOf(Right),
                       FormatNumber(Strike, "0.####", NumberCulture::Spanish));
}

std::optional<double> StrategyLeg::Premium() const noexcept {
    if (!Price) return std::nullopt;
    // Two puts sold at 1.50 with multiplier 100 give 1.5 × -2 × 100 = -300, money received.
    return *Price * Quantity * Multiplier;
}

std::string StrategyLeg::ToString() const {
    const std::optional<double> premium = Premium();
    return fmt::format(
        "StrategyLeg {{ Underlying = {}, Expiry = {}, TradingClass = {}, Multiplier = {}, Right = {}, Strike = {}, "
        "Quantity = {}, Price = {}, SecType = {}, Exchange = {}, Currency = {}, Key = {}, IsBuy = {}, Premium = {} }}",
        Underlying, Expiry, TradingClass, FormatNumber(Multiplier, "R"), NameOf(Right), FormatNumber(Strike, "R"),
        Quantity, Price ? FormatNumber(*Price, "R") : "", SecType, Exchange, Currency, Key(),
        IsBuy() ? "True" : "False", premium ? FormatNumber(*premium, "R") : "");
}

// Key, IsBuy and Premium are derived from these fields, so comparing them would add nothing.
bool StrategyLeg::operator==(const StrategyLeg& o) const noexcept {
    return Underlying == o.Underlying && Expiry == o.Expiry && TradingClass == o.TradingClass &&
           common::SameDouble(Multiplier, o.Multiplier) && Right == o.Right && common::SameDouble(Strike, o.Strike) &&
           Quantity == o.Quantity && ChainQuoteView::Same(Price, o.Price) && SecType == o.SecType &&
           Exchange == o.Exchange && Currency == o.Currency;
}

}  // namespace vc::core::options
