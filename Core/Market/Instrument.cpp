/*
 * Implements the parts of an instrument that need other modules: price decimals, the lookup of the
 * instrument actually traded, equality and a text form.
 */
#include "Core/Market/Instrument.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::market {

using common::FormatNumber;
using common::SameDouble;

int Instrument::PriceDecimals() const { return PriceMath::DecimalsOf(TickSize); }

Instrument Instrument::TradeInstrument() const {
    // Only an empty TradeSymbol avoids the registry. An instrument naming itself is looked up too,
    // so it must be registered, and the entry found there is returned instead of this object.
    if (TradeSymbol.empty()) return *this;
    return Instruments::Get(TradeSymbol);
}

bool Instrument::operator==(const Instrument& o) const noexcept {
    // Every field takes part, so two instruments with the same symbol but different descriptions
    // are unequal.
    return Symbol == o.Symbol && Description == o.Description && Exchange == o.Exchange &&
           SameDouble(TickSize, o.TickSize) && SameDouble(SimulatedStartPrice, o.SimulatedStartPrice) &&
           SameDouble(PointValue, o.PointValue) && TradeSymbol == o.TradeSymbol && SecType == o.SecType &&
           Currency == o.Currency && PrimaryExchange == o.PrimaryExchange;
}

std::string Instrument::ToString() const {
    // Doubled braces print as single literal ones.
    return fmt::format(
        "Instrument {{ Symbol = {}, Description = {}, Exchange = {}, TickSize = {}, SimulatedStartPrice = {}, "
        "PointValue = {}, TradeSymbol = {}, SecType = {}, Currency = {}, PrimaryExchange = {} }}",
        Symbol, Description, Exchange, FormatNumber(TickSize, "R"), FormatNumber(SimulatedStartPrice, "R"),
        FormatNumber(PointValue, "R"), TradeSymbol, SecType, Currency, PrimaryExchange);
}

}  // namespace vc::core::market
