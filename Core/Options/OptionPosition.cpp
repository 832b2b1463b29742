/*
 * Writes a position as one line of diagnostic text, with its greeks nested in the same brace style
 * or left empty when absent.
 */
#include "Core/Options/OptionPosition.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::options {

namespace {

// One format for all the doubles printed here, so the position and its greeks read alike.
std::string Number(double v) { return common::FormatNumber(v, "R"); }

std::string GreeksText(const OptionGreeks& g) {
    // Doubled braces print one literal brace. The placeholders are positional, so the arguments
    // must keep the order of the labels.
    return fmt::format(
        "OptionGreeks {{ Delta = {}, Gamma = {}, Vega = {}, Theta = {}, ImpliedVolatility = {}, UnderlyingPrice = {}, "
        "OptionPrice = {} }}",
        Number(g.Delta), Number(g.Gamma), Number(g.Vega), Number(g.Theta), Number(g.ImpliedVolatility),
        Number(g.UnderlyingPrice), Number(g.OptionPrice));
}

}  // namespace

std::string OptionPosition::ToString() const {
    // Month comes before day: 5 March 2024 prints as 03/05/2024.
    return fmt::format(
        "OptionPosition {{ Account = {}, ConId = {}, Underlying = {}, Description = {}, Right = {}, Strike = {}, "
        "Expiry = {:02}/{:02}/{:04}, Quantity = {}, Multiplier = {}, Greeks = {} }}",
        Account, ConId, Underlying, Description, NameOf(Right), Number(Strike), static_cast<unsigned>(Expiry.month()),
        static_cast<unsigned>(Expiry.day()), static_cast<int>(Expiry.year()), Quantity, Number(Multiplier),
        Greeks ? GreeksText(*Greeks) : "");
}

}  // namespace vc::core::options
