/*
 * Turns optional quotes and percent changes into display text, with a dash wherever there is no
 * value. PriceText does the number formatting and PriceWithCurrency only adds the currency to its
 * result.
 */
#include "Core/Quotes/QuoteFormat.h"

#include <cmath>
#include <string>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::quotes {

using common::Text;

std::string QuoteFormat::PriceText(const std::optional<Quote>& quote, const market::Instrument& instrument) {
    if (!quote) return std::string(NoValue);
    const int decimals = instrument.TickSize < 1 ? market::PriceMath::DecimalsOf(instrument.TickSize) : 0;
    return common::FormatNumber(quote->Price, "F" + std::to_string(decimals));
}

std::string QuoteFormat::PriceWithCurrency(const std::optional<Quote>& quote, const market::Instrument& instrument) {
    if (!quote) return std::string(NoValue);
    const std::string price = PriceText(quote, instrument);
    if (Text::EqualsIgnoreCase(instrument.Currency, "USD")) return "$" + price;
    if (Text::EqualsIgnoreCase(instrument.Currency, "EUR")) return price + " €";
    // With no currency the joining space would be left at the end, so it is trimmed.
    return std::string(Text::TrimEnd(price + " " + instrument.Currency));
}

std::pair<std::string, ChangeSign> QuoteFormat::Change(std::optional<double> percent) {
    if (!percent) return {std::string(NoValue), ChangeSign::None};
    double rounded = *percent;
    // From 1e16 on a double has no fraction left to round.
    if (std::fabs(rounded) < 1e16) rounded = std::nearbyint(rounded * 100) / 100;
    // Taken after rounding, so -0.004 counts as Zero and text and sign agree.
    const ChangeSign sign = rounded > 0 ? ChangeSign::Positive : rounded < 0 ? ChangeSign::Negative : ChangeSign::Zero;
    return {common::FormatNumber(rounded, "+0.00;-0.00;+0.00") + " %", sign};
}

}  // namespace vc::core::quotes
