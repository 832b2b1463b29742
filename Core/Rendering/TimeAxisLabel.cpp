#include "Core/Rendering/TimeAxisLabel.h"

#include <algorithm>
#include <chrono>

#include "Core/Common/LocalTime.h"
#include "Core/Common/Numeric.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::rendering {

namespace {

constexpr int SecondsPerHour = 3600;

// The local date and time of an epoch time, kept within the clock's range as FormatLocalTime does.
common::LocalDateTime LocalOf(double epochSeconds) {
    constexpr double LimitMs = 9e12;
    const double ms = std::clamp(epochSeconds * 1000, -LimitMs, LimitMs);
    return common::LocalTimeOf(std::chrono::system_clock::time_point(std::chrono::milliseconds(common::SaturateToInt64(ms))));
}

}  // namespace

std::string TimeAxisLabel::Text(const market::Timeframe& timeframe, const market::CandleList& candles, int index,
                                int step) {
    using namespace std::chrono;
    const double open = candles[index].OpenTime();
    if (timeframe.Seconds >= market::Timeframe::SecondsPerDay)
        return market::Timeframe::FormatTimeLabel(timeframe.TimeLabelFormat, market::Timeframe::TradingDate(open), 0, 0);
    if (timeframe.Seconds > SecondsPerHour) {
        const local_days day = floor<days>(LocalOf(open));
        if (index < step || floor<days>(LocalOf(candles[index - step].OpenTime())) != day)
            return market::Timeframe::FormatTimeLabel(market::Timeframes::D1.TimeLabelFormat, year_month_day{day}, 0, 0);
    }
    return common::FormatLocalTime(open, common::LocalTimeFormat::HourMinute);
}

}  // namespace vc::core::rendering
