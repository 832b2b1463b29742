#pragma once
// The arithmetic of the VWAP: traded volume per candle, the running average per anchor period and
// its line. A trading day runs from 18:00 to 18:00 New York time (the session clock of Timeframe)
// and bears the date on which it ends; a week starts with the Sunday-evening session; a month is
// the calendar month of the trading date. Any anchor name but "week" and "month" means the day.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/OrderFlow/VwapSettings.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::indicators {

class VwapCalculation {
public:
    static constexpr int SessionStartHourNewYork = market::Timeframe::SessionOpenHour;

    // Price × volume and volume of one candle.
    struct TradedVolume {
        double PriceVolume = 0;
        double Volume = 0;
    };

    // One entry per candle of the series: the average (NaN while the period has no volume) and the
    // anchor key.
    struct Values {
        std::vector<double> Vwap;
        std::vector<std::int64_t> Keys;
    };

    // Equal for two open times exactly when they lie in the same anchor period. An OutOfRangeError
    // for a time outside the calendar.
    static std::int64_t AnchorOf(std::string_view anchor, double openTime);

    // The footprint levels at their exact prices when the candle has them and traded; otherwise the
    // typical price (high + low + close) / 3 weighted by the shown volume; (0, 0) without volume.
    static TradedVolume Traded(const market::FootprintCandle& candle) noexcept;

    // Candles `from` to `to` inclusive, the sums restarting at every new anchor period.
    static Values Series(std::span<const market::FootprintCandle> candles, std::ptrdiff_t from, std::ptrdiff_t to,
                         std::string_view anchor);

    // The index of the first candle of the anchor period that holds candle `index`.
    static std::ptrdiff_t SessionStart(std::span<const market::FootprintCandle> candles, std::ptrdiff_t index,
                                       std::string_view anchor);

    // Adds the segments into candles `first` to `last` (each from the candle before): only between
    // two candles of one period that both have a value. `from` is the candle of the series' first
    // entry.
    static void Line(std::span<const market::FootprintCandle> candles, std::ptrdiff_t from, const Values& series,
                     std::ptrdiff_t first, std::ptrdiff_t last, const VwapSettings& settings, OverlayBuilder& out);
};

}  // namespace vc::core::indicators
