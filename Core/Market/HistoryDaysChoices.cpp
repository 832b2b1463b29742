/*
 * Keeps history lengths usable by limiting them, falling back to a default, or listing them for
 * selection.
 */
#include "Core/Market/HistoryDaysChoices.h"

#include <algorithm>

namespace vc::core::market {

int HistoryDaysChoices::Clamp(int days) noexcept { return days <= 0 ? 1 : std::min(days, MaxDays); }

int HistoryDaysChoices::Effective(const Timeframe& timeframe, int savedDays) noexcept {
    // An out-of-range value is dropped, not clamped: 4000 gives the timeframe's default here but
    // 3650 in Clamp.
    return savedDays >= 1 && savedDays <= MaxDays ? savedDays : timeframe.DefaultHistoryDays;
}

std::vector<int> HistoryDaysChoices::For(const Timeframe& timeframe, int selectedDays) {
    std::vector<int> list(timeframe.HistoryDaysOptions.begin(), timeframe.HistoryDaysOptions.end());
    if (std::find(list.begin(), list.end(), selectedDays) == list.end()) list.push_back(selectedDays);
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace vc::core::market
