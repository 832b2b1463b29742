#pragma once

#include <string_view>

#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

// The candle countdown ("bar_timer"): its settings go to the chart, which draws the box
// (`BarTimer`); both computations return the empty overlay.
class BarTimerIndicator final : public TypedIndicator<BarTimerSettings> {
public:
    static constexpr std::string_view IndicatorKey = "bar_timer";

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Bar Timer"; }
    bool AllowsSeveral() const override { return false; }
};

}  // namespace vc::core::indicators
