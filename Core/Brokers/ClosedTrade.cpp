/*
 * Renders a closed trade as text: a short result line, and a full dump of the stored fields and
 * derived values that embeds that line. Points, ticks and dollars are computed anew from the
 * stored prices on each call.
 */
#include "Core/Brokers/ClosedTrade.h"

#include <cstdlib>

#include <fmt/format.h>

#include "Core/Brokers/Money.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::brokers {

std::string ClosedTrade::ResultText() const {
    const std::int64_t ticks = Ticks();
    // The three format sections cover positive, negative and zero, so zero reads "+0 ticks"; llabs
    // makes both +1 and -1 singular.
    return common::FormatInteger(ticks, "+0;-0;+0") + (std::llabs(ticks) == 1 ? " tick" : " ticks") + " · " +
           Money::Signed(Dollars(), "USD", 2);
}

std::string ClosedTrade::ToString() const {
    using common::FormatNumber;
    const auto flag = [](bool b) { return b ? "True" : "False"; };
    return fmt::format(
        "ClosedTrade {{ Symbol = {}, TradedSymbol = {}, IsBuy = {}, Quantity = {}, EntryTime = {}, EntryPrice = {}, "
        "ExitTime = {}, ExitPrice = {}, TickSize = {}, PointValue = {}, IsReal = {}, Account = {}, AccountName = {}, "
        "Points = {}, Ticks = {}, Dollars = {}, ResultText = {} }}",
        Symbol, TradedSymbol, flag(IsBuy), Quantity, FormatNumber(EntryTime, "R"), FormatNumber(EntryPrice, "R"),
        FormatNumber(ExitTime, "R"), FormatNumber(ExitPrice, "R"), FormatNumber(TickSize, "R"),
        FormatNumber(PointValue, "R"), flag(IsReal), Account, AccountName(), FormatNumber(Points(), "R"), Ticks(),
        FormatNumber(Dollars(), "R"), ResultText());
}

}  // namespace vc::core::brokers
