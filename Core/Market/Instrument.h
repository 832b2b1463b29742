#pragma once
// What is traded and how its prices are quantised.

#include <string>

namespace vc::core::market {

struct Instrument {
    std::string Symbol;
    std::string Description;
    std::string Exchange;
    double TickSize = 0;
    double SimulatedStartPrice = 0;
    double PointValue = 1.0;
    std::string TradeSymbol;
    std::string SecType = "FUT";
    std::string Currency = "USD";
    std::string PrimaryExchange;

    bool IsStock() const noexcept { return SecType == "STK"; }
    bool IsCrossTrading() const noexcept { return !TradeSymbol.empty() && TradeSymbol != Symbol; }
    double TickValue() const noexcept { return TickSize * PointValue; }
    int PriceDecimals() const;

    // Itself when TradeSymbol is empty, else the registry's entry for TradeSymbol (a
    // KeyNotFoundError when there is none).
    Instrument TradeInstrument() const;

    // Ordinal text comparison; NaN equals NaN.
    bool operator==(const Instrument& other) const noexcept;

    // "Instrument { Symbol = MES, Description = …, … }"
    std::string ToString() const;
};

}  // namespace vc::core::market
