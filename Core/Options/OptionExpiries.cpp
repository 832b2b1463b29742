/*
 * Turns raw expiry codes into dated choices in one pass that filters, counts days and skips
 * repeats, then sorts what is left by date.
 */
#include "Core/Options/OptionExpiries.h"

#include <algorithm>

#include "Core/Options/OptionContractText.h"

namespace vc::core::options {

std::vector<ExpiryChoice> OptionExpiries::Upcoming(std::span<const std::string> codes,
                                                   std::chrono::year_month_day today) {
    using std::chrono::sys_days;
    std::vector<ExpiryChoice> choices;
    for (const std::string& code : codes) {
        std::chrono::year_month_day date;
        // The size test is needed because TryParseExpiry reads only the first 8 characters and
        // would accept a code with a time behind the date.
        if (code.size() != 8 || !OptionContractText::TryParseExpiry(code, date)) continue;
        const auto days = (sys_days{date} - sys_days{today}).count();
        // An expiry today counts 0 days and stays; yesterday's counts -1 and is dropped.
        if (days < 0) continue;
        if (std::any_of(choices.begin(), choices.end(), [&](const ExpiryChoice& c) { return c.Code == code; })) continue;
        choices.push_back(ExpiryChoice{code, date, static_cast<std::int32_t>(days)});
    }
    std::stable_sort(choices.begin(), choices.end(),
                     [](const ExpiryChoice& a, const ExpiryChoice& b) { return sys_days{a.Date} < sys_days{b.Date}; });
    return choices;
}

}  // namespace vc::core::options
