#pragma once
// One closed trade of the trade journal: a position opened and closed again, with its gross result.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

struct ClosedTrade {
    std::string Symbol;        // the chart instrument the execution was recorded under
    std::string TradedSymbol;  // the contract actually traded
    bool IsBuy = false;        // a long trade
    std::int32_t Quantity = 0;
    double EntryTime = 0;  // epoch seconds
    double EntryPrice = 0;
    double ExitTime = 0;
    double ExitPrice = 0;
    double TickSize = 0;
    double PointValue = 0;
    bool IsReal = false;  // a broker account's, else the simulated account's
    std::string Account;  // the trading panel's account label; may be empty

    // The account label, else "Real" or "Simulado".
    std::string_view AccountName() const noexcept {
        if (!Account.empty()) return Account;
        return IsReal ? std::string_view("Real") : std::string_view("Simulado");
    }

    // Signed result in price units.
    double Points() const noexcept { return IsBuy ? ExitPrice - EntryPrice : EntryPrice - ExitPrice; }

    // Points in whole ticks, halves to even, within the 32-bit range; 0 without a tick size.
    std::int32_t Ticks() const noexcept {
        return TickSize > 0 ? common::SaturateToInt32(common::RoundHalfEven(Points() / TickSize)) : 0;
    }

    double Dollars() const noexcept { return Points() * PointValue * Quantity; }

    // "+8 ticks · +$100.00" (the money part masked while amounts are hidden).
    std::string ResultText() const;

    // "ClosedTrade { Symbol = …, …, Account = …, AccountName = …, Points = …, Ticks = …, Dollars = …,
    // ResultText = … }": every field, then the derived values.
    std::string ToString() const;

    bool operator==(const ClosedTrade& o) const noexcept {
        using common::SameDouble;
        return Symbol == o.Symbol && TradedSymbol == o.TradedSymbol && IsBuy == o.IsBuy && Quantity == o.Quantity &&
               SameDouble(EntryTime, o.EntryTime) && SameDouble(EntryPrice, o.EntryPrice) &&
               SameDouble(ExitTime, o.ExitTime) && SameDouble(ExitPrice, o.ExitPrice) &&
               SameDouble(TickSize, o.TickSize) && SameDouble(PointValue, o.PointValue) && IsReal == o.IsReal &&
               Account == o.Account;
    }
};

}  // namespace vc::core::brokers
