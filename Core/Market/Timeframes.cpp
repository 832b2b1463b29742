/*
 * Finds timeframes by code through a map built once from the table, and turns lengths of history
 * into a day count for a quick load or into Spanish text.
 */
#include "Core/Market/Timeframes.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Core/Common/Numeric.h"

namespace vc::core::market {

const std::map<std::string_view, const Timeframe*>& Timeframes::All() {
    static const auto all = [] {
        std::map<std::string_view, const Timeframe*> m;
        for (const Timeframe* tf : Table) m.emplace(tf->Code, tf);
        return m;
    }();
    return all;
}

const Timeframe* Timeframes::Find(std::string_view code) {
    const auto& all = All();
    const auto it = all.find(code);
    return it == all.end() ? nullptr : it->second;
}

int Timeframes::QuickHistoryDays(const Timeframe& timeframe, int historyDays) {
    // Rounded up to whole days: H1 gives 3600 * 200 / 86400 = 8.33, so 9. The outer max wins, so a
    // historyDays of 0 still yields 1.
    const double days = std::ceil(static_cast<double>(timeframe.Seconds) * QuickHistoryCandles / Timeframe::SecondsPerDay);
    return std::max(1, std::min(common::SaturateToInt32(days), historyDays));
}

std::string Timeframes::DescribeHistoryDays(int days) {
    if (days >= 365) {
        const auto years = static_cast<long long>(common::RoundHalfEven(days / 365.0));
        return years == 1 ? "1 año" : fmt::format("{} años", years);
    }
    // Months are used only for exact multiples of 30 above 60: 60 and 100 stay in days, 180
    // becomes 6 months.
    if (days <= 60 || days % 30 != 0) return days == 1 ? "1 día" : fmt::format("{} días", days);
    return fmt::format("{} meses", days / 30);
}

}  // namespace vc::core::market
