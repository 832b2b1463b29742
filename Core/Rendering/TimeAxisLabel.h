#pragma once
// The text under a candle on the chart's time axis. From D1 up the candle's trading date in its
// timeframe's TimeLabelFormat ("%d/%m", "%d/%m/%y"); on intraday timeframes longer than H1 the
// local time "HH:mm", or the local date ("%d/%m") at a label whose day differs from the label
// before it; on shorter ones the local time.

#include <string>

#include "Core/Market/CandleList.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::rendering {

class TimeAxisLabel {
public:
    // Candle index of the list, labelled every step candles counted from the oldest.
    static std::string Text(const market::Timeframe& timeframe, const market::CandleList& candles, int index, int step);
};

}  // namespace vc::core::rendering
