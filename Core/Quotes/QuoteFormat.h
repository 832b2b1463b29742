#pragma once
// Texts of the quotes tab and the day-chart window.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Market/Instrument.h"
#include "Core/Quotes/ChangeSign.h"
#include "Core/Quotes/Quote.h"

namespace vc::core::quotes {

struct QuoteFormat {
    static constexpr std::string_view NoValue = "—";

    // The price with the decimals of the instrument's tick (none for a tick of 1 or more).
    static std::string PriceText(const std::optional<Quote>& quote, const market::Instrument& instrument);
    // "$5012.25" for USD, "5012.25 €" for EUR, "5012.25 GBP" otherwise (a bare price without currency).
    static std::string PriceWithCurrency(const std::optional<Quote>& quote, const market::Instrument& instrument);
    // "+0.12 %" with its sign, rounded to two decimals halves to even; ("—", None) without a value.
    static std::pair<std::string, ChangeSign> Change(std::optional<double> percent);
};

}  // namespace vc::core::quotes
