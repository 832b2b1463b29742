#pragma once

#include <utility>

#include "Core/Chart/IChartInput.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::storage {
class HistoryCache;
}

namespace vc::app::feeds {

// Puts the cached broker bars of an instrument on a chart window while its broker is loading or
// not connected: the newest contract stored for the symbol, the main timeframe's bars of the
// history days into the input, each side pane's into its sink.
class OfflineHistory {
public:
    // (whether the main chart got bars, open time of its newest bar). Nothing without a cache, a
    // contract or main bars; any failure is logged and shows nothing. Days outside 1 … 3650 take
    // the timeframe's default. `now` in epoch seconds.
    static std::pair<bool, double> Load(storage::HistoryCache* cache, core::chart::IChartInput& input,
                                        const core::market::Instrument& instrument,
                                        const core::market::Timeframe& timeframe, int historyDays, double now);
    // The same at the current time.
    static std::pair<bool, double> Load(storage::HistoryCache* cache, core::chart::IChartInput& input,
                                        const core::market::Instrument& instrument,
                                        const core::market::Timeframe& timeframe, int historyDays);
};

}  // namespace vc::app::feeds
