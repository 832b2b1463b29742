#pragma once

#include <vector>

#include "Core/Market/Timeframe.h"

namespace vc::core::market {

// The history lengths (days) a user may choose.
struct HistoryDaysChoices {
    static constexpr int MaxDays = 3650;

    // 1 for days <= 0, else at most MaxDays.
    static int Clamp(int days) noexcept;

    // The saved days when they lie in 1..MaxDays, else the timeframe's default.
    static int Effective(const Timeframe& timeframe, int savedDays) noexcept;

    // The timeframe's options plus the selected days when missing, ascending.
    static std::vector<int> For(const Timeframe& timeframe, int selectedDays);
};

}  // namespace vc::core::market
