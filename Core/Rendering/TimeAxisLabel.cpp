#include "Core/Rendering/TimeAxisLabel.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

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

// The trading date of the candle a time of a daily or weekly chart lies in. The hour before a
// session open (17:00 to 18:00 New York) is the daily halt, without trades: a time in it is a slot
// counted in whole days or weeks from a candle across a daylight-saving change, and reads as the
// date of the session that opens at its end.
std::chrono::year_month_day TradingDateOf(double time) { return market::Timeframe::TradingDate(time + SecondsPerHour); }

}  // namespace

std::string TimeAxisLabel::PointText(const market::Timeframe& timeframe, double time, common::LocalTimeFormat intraday) {
    if (!ByTradingDate(timeframe)) return common::FormatLocalTime(time, intraday);
    const std::chrono::year_month_day date = TradingDateOf(time);
    return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                       static_cast<int>(date.year()));
}

std::string TimeAxisLabel::Text(const market::Timeframe& timeframe, const market::CandleList& candles, int index,
                                int step) {
    using namespace std::chrono;
    const double open = candles[index].OpenTime();
    if (ByTradingDate(timeframe)) return market::Timeframe::FormatTimeLabel(timeframe.TimeLabelFormat, TradingDateOf(open), 0, 0);
    if (timeframe.Seconds > SecondsPerHour) {
        const local_days day = floor<days>(LocalOf(open));
        if (index < step || floor<days>(LocalOf(candles[index - step].OpenTime())) != day)
            return market::Timeframe::FormatTimeLabel(market::Timeframes::D1.TimeLabelFormat, year_month_day{day}, 0, 0);
    }
    return common::FormatLocalTime(open, common::LocalTimeFormat::HourMinute);
}

}  // namespace vc::core::rendering
