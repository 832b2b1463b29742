#pragma once
// The text under a candle on the chart's time axis. From D1 up the candle's trading date in its
// timeframe's TimeLabelFormat ("%d/%m", "%d/%m/%y"); on intraday timeframes longer than H1 the
// local time "HH:mm", or the local date ("%d/%m") at a label whose day differs from the label
// before it; on shorter ones the local time.

#include <string>

#include "Core/Common/LocalTime.h"
#include "Core/Market/CandleList.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::rendering {

class TimeAxisLabel {
public:
    // Candle index of the list, labelled every step candles counted from the oldest.
    static std::string Text(const market::Timeframe& timeframe, const market::CandleList& candles, int index, int step);

    // A time on a chart of this timeframe as the crosshair's time tag and the header line write it:
    // from D1 up the trading date that the axis shows under its candle, as "dd/MM/yyyy"; below D1
    // the local clock in the given form.
    static std::string PointText(const market::Timeframe& timeframe, double time, common::LocalTimeFormat intraday);

    // Whether the timeframe's candles are told by their trading date (D1 and up).
    static bool ByTradingDate(const market::Timeframe& timeframe) noexcept {
        return timeframe.Seconds >= market::Timeframe::SecondsPerDay;
    }
};

}  // namespace vc::core::rendering
