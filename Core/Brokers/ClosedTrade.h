#pragma once
// One closed trade of the trade journal.

#include <cstdint>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

struct ClosedTrade {
    std::string Symbol;
    std::string TradedSymbol;  // the symbol the trade was executed in
    double EntryTime = 0;      // epoch seconds
    double ExitTime = 0;
    double EntryPrice = 0;
    double ExitPrice = 0;
    double TickSize = 0;
    double PointValue = 0;
    std::int32_t Quantity = 0;
    bool IsBuy = false;   // a long trade
    bool IsReal = false;  // a real account's, else the simulated account's

    // Signed result in price units.
    double Points() const noexcept { return IsBuy ? ExitPrice - EntryPrice : EntryPrice - ExitPrice; }

    // Points in whole ticks, halves to even, within the 32-bit range; 0 without a tick size.
    std::int32_t Ticks() const noexcept {
        return TickSize > 0 ? common::SaturateToInt32(common::RoundHalfEven(Points() / TickSize)) : 0;
    }

    double Dollars() const noexcept { return Points() * PointValue * Quantity; }

    // "+8 ticks · +$100.00" (the money part masked while amounts are hidden).
    std::string ResultText() const;

    bool operator==(const ClosedTrade& o) const noexcept {
        using common::SameDouble;
        return Symbol == o.Symbol && TradedSymbol == o.TradedSymbol && SameDouble(EntryTime, o.EntryTime) &&
               SameDouble(ExitTime, o.ExitTime) && SameDouble(EntryPrice, o.EntryPrice) &&
               SameDouble(ExitPrice, o.ExitPrice) && SameDouble(TickSize, o.TickSize) &&
               SameDouble(PointValue, o.PointValue) && Quantity == o.Quantity && IsBuy == o.IsBuy && IsReal == o.IsReal;
    }
};

}  // namespace vc::core::brokers
