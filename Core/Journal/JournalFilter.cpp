/*
 * Tests one closed trade against the day bounds and name sets, and the zone overload just wraps a
 * one-off ZoneDays.
 */
#include "Core/Journal/JournalFilter.h"

#include "Core/Journal/ZoneDays.h"

namespace vc::core::journal {

bool JournalFilter::Matches(const brokers::ClosedTrade& trade, const common::TimeZone& zone) const {
    ZoneDays days(zone);
    return Matches(trade, days);
}

bool JournalFilter::Matches(const brokers::ClosedTrade& trade, ZoneDays& days) const {
    // Read before the bounds are checked, so an exit time outside the calendar raises even without
    // From and To.
    const std::int32_t day = days.Day(trade.ExitTime);
    if (From && day < ZoneDays::DayOf(*From)) return false;
    if (To && day > ZoneDays::DayOf(*To)) return false;
    if (Accounts && !Accounts->empty() && !Accounts->contains(trade.AccountName())) return false;
    if (Symbols && !Symbols->empty() && !Symbols->contains(trade.TradedSymbol)) return false;
    return true;
}

}  // namespace vc::core::journal
