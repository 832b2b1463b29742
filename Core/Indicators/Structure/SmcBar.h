#pragma once

#include <chrono>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// One bar fed to the smart-money structure engine; the trading date is the caller's.
struct SmcBar {
    double OpenTime = 0;  // epoch seconds
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
    std::chrono::year_month_day TradingDate{};

    bool operator==(const SmcBar& o) const noexcept {
        using common::SameDouble;
        return SameDouble(OpenTime, o.OpenTime) && SameDouble(Open, o.Open) && SameDouble(High, o.High) &&
               SameDouble(Low, o.Low) && SameDouble(Close, o.Close) && TradingDate == o.TradingDate;
    }
};

}  // namespace vc::core::indicators
