/*
 * Works out a contract's expiry day from its label: it strips the hedged symbol, reads a quarter
 * code and a year, and asks GammaSnapshots for the third Friday. A label that fails a step gives
 * none.
 */
#include "Core/Hedge/HedgePlace.h"

#include <algorithm>

#include "Core/Gamma/GammaSnapshots.h"
#include "Core/Hedge/HedgeSettings.h"

namespace vc::core::hedge {

std::optional<std::chrono::year_month_day> HedgePlace::ExpiryDay(std::chrono::year_month_day today) const {
    // The month codes of GammaSnapshots::QuarterlyMonths, in their order.
    constexpr std::string_view QuarterCodes = "HMUZ";
    std::string_view label = Contract;
    if (!label.starts_with(HedgeSettings::HedgedSymbol)) return std::nullopt;
    label.remove_prefix(HedgeSettings::HedgedSymbol.size());
    // Plain "MES" leaves an empty label and returns here, before front() would read it.
    if (label.size() < 2 || label.size() > 3) return std::nullopt;
    const std::size_t quarter = QuarterCodes.find(label.front());
    const std::string_view digits = label.substr(1);
    if (quarter == std::string_view::npos ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int year = 0;
    for (char c : digits) year = year * 10 + (c - '0');
    if (digits.size() == 2) {
        year += 2000;
    } else {
        const int latest = static_cast<int>(today.year()) + 2;
        // In 2026 the latest year is 2028: digit 7 steps back (2028 - 7) % 10 = 1 year to 2027,
        // and digit 9 steps back 9 to 2019.
        year = latest - ((latest - year) % 10 + 10) % 10;
    }
    return gamma::GammaSnapshots::ThirdFriday(year, gamma::GammaSnapshots::QuarterlyMonths[quarter]);
}

}  // namespace vc::core::hedge
