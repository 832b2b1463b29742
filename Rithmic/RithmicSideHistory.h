#pragma once
// One side timeframe whose history a chart's feed loads after its own: where the candles go and
// how many days to ask for.

#include <functional>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::rithmic {

struct RithmicSideHistory {
    static constexpr int MaxHistoryDays = 3650;

    core::market::Timeframe Timeframe;
    std::function<void(std::vector<core::market::FootprintCandle>)> OnHistory;
    int HistoryDays = 0;

    // HistoryDays when within 1 … 3650, else the timeframe's default.
    int EffectiveDays() const noexcept {
        return HistoryDays >= 1 && HistoryDays <= MaxHistoryDays ? HistoryDays : Timeframe.DefaultHistoryDays;
    }
};

}  // namespace vc::rithmic
