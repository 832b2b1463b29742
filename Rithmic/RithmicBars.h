#pragma once
// History bars of the history plant as chart candles: which bar type and period a timeframe asks
// for (hours as minute bars), and the conversion of time-bar replies to candles carrying prices on
// the tick grid and the bar volume, without price levels.

#include <optional>
#include <string_view>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace rti {
class ResponseTimeBarReplay;
}

namespace vc::rithmic {

class RithmicBars {
public:
    struct BarKind {
        int Type = 0;    // RequestTimeBarReplay.BarType: 1 second, 2 minute, 3 daily, 4 weekly
        int Period = 0;  // in units of Type

        bool operator==(const BarKind&) const = default;
    };

    // The bar kind of a timeframe code ("M1" … "W1"); none for another code.
    static std::optional<BarKind> KindOf(std::string_view timeframeCode);

    // The candle of a bar: opened at the timeframe's open time of marker − 1 (marker is the second
    // the bar ends), prices snapped to the tick grid, BarVolume = volume.
    static core::market::FootprintCandle ToCandle(const rti::ResponseTimeBarReplay& bar,
                                                  const core::market::Timeframe& timeframe, double tickSize);
    // The bars with both open_price and marker, as candles ordered by open time (equal times keep
    // their order).
    static std::vector<core::market::FootprintCandle> ToCandles(const std::vector<const rti::ResponseTimeBarReplay*>& bars,
                                                                const core::market::Timeframe& timeframe, double tickSize);
};

}  // namespace vc::rithmic
