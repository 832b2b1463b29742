#pragma once
// One extra history series a chart feed loads besides the chart's own: a side pane's.

#include <functional>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::ibkr {

struct SideHistory {
    static constexpr int MaxDays = 3650;

    core::market::Timeframe Timeframe;
    std::function<void(std::vector<core::market::FootprintCandle>)> OnHistory;
    int HistoryDays = 0;

    // HistoryDays when within 1 … MaxDays, else the timeframe's default.
    int EffectiveDays() const noexcept {
        return HistoryDays >= 1 && HistoryDays <= MaxDays ? HistoryDays : Timeframe.DefaultHistoryDays;
    }
};

}  // namespace vc::ibkr
