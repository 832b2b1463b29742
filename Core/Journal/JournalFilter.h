#pragma once
// Which closed trades the diary shows: exit days within [From, To] in a time zone (either bound
// may be absent), and account names and traded symbols among the chosen ones (absent or empty:
// all). The two sets compare by identity.

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Core/Brokers/ClosedTrade.h"

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::journal {

class ZoneDays;

struct JournalFilter {
    using NameSet = std::set<std::string, std::less<>>;

    std::optional<std::chrono::year_month_day> From;
    std::optional<std::chrono::year_month_day> To;
    std::shared_ptr<const NameSet> Accounts;  // compared with AccountName
    std::shared_ptr<const NameSet> Symbols;   // compared with TradedSymbol

    // Whether the trade passes; its exit time must lie within the calendar (ArgumentOutOfRangeError).
    bool Matches(const brokers::ClosedTrade& trade, const common::TimeZone& zone) const;
    // The same with the zone's conversions of a whole pass.
    bool Matches(const brokers::ClosedTrade& trade, ZoneDays& days) const;

    bool operator==(const JournalFilter&) const = default;
};

}  // namespace vc::core::journal
