/*
 * Formats a found symbol as a one-line Spanish label and converts it into a market instrument,
 * checking the instrument registry for a micro contract.
 */
#include "Core/Quotes/AssetMatch.h"

#include "Core/Common/NumberFormat.h"
#include "Core/Market/Instruments.h"

namespace vc::core::quotes {

std::string AssetMatch::Label() const {
    // Any SecType other than "STK" falls through to the futures wording below.
    if (IsStock()) return Symbol + " · " + Description + " · acción · " + PrimaryExchange + " (" + Currency + ")";
    return Symbol + " · " + Description + " · futuro · " + Exchange + " · tick " + common::FormatNumber(TickSize, "0.####") +
           " · $" + common::FormatNumber(PointValue, "0.####") + "/punto";
}

market::Instrument AssetMatch::ToInstrument() const {
    market::Instrument i;
    i.Symbol = Symbol;
    i.Description = Description;
    i.Exchange = Exchange;
    i.TickSize = TickSize;
    i.SimulatedStartPrice = 100;
    i.PointValue = PointValue;
    i.SecType = SecType;
    i.Currency = Currency;
    i.PrimaryExchange = PrimaryExchange;
    // Full-size symbols are distinct, so at most one pair matches: ES trades as MES if MES is
    // registered, otherwise TradeSymbol keeps its default.
    for (const auto& [full, micro] : MicroForFullSize)
        if (Symbol == full && market::Instruments::Find(micro)) i.TradeSymbol = std::string(micro);
    return i;
}

}  // namespace vc::core::quotes
