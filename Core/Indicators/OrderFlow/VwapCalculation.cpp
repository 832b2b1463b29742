/*
 * Computes a volume-weighted average that restarts with each day, week or month, and the line
 * segments that show it. KeyOf reduces an open time to a number for its period; Series resets its
 * sums when that number changes, and SessionStart walks back until it does. Line then joins
 * neighbouring entries with equal keys. Series and Line must be given the same `from`, because
 * entry p of a series belongs to candle from + p.
 */
#include "Core/Indicators/OrderFlow/VwapCalculation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Common/DayNumber.h"
#include "Core/Indicators/OrderFlow/VwapAnchor.h"

namespace vc::core::indicators {

namespace {

enum class Period { Day, Week, Month };

// Callers resolve the name once before their loops, so the candles are handled by an enum and not
// by repeated text comparison.
Period PeriodOf(std::string_view anchor) noexcept {
    if (anchor == VwapAnchor::Week) return Period::Week;
    if (anchor == VwapAnchor::Month) return Period::Month;
    return Period::Day;
}

std::int64_t KeyOf(Period period, double openTime) {
    const std::chrono::year_month_day date = market::Timeframe::TradingDate(openTime);
    switch (period) {
        case Period::Week:
            // The Sunday-evening session bears Monday's date, so it lands in the new week without
            // a special case.
            return common::MondayOnOrBefore(common::DayNumber(date));
        case Period::Month:
            // Counting in the year keeps equal months of different years apart: December 2023
            // gives 2023 * 12 + 12 = 24288 and January 2024 gives 24289.
            return static_cast<std::int64_t>(static_cast<int>(date.year())) * 12 +
                   static_cast<unsigned>(date.month());
        case Period::Day:
            break;
    }
    return common::DayNumber(date);
}

}  // namespace

std::int64_t VwapCalculation::AnchorOf(std::string_view anchor, double openTime) {
    return KeyOf(PeriodOf(anchor), openTime);
}

VwapCalculation::TradedVolume VwapCalculation::Traded(const market::FootprintCandle& candle) noexcept {
    if (!candle.Levels().IsEmpty() && candle.TotalVolume() > 0) {
        double sum = 0;
        for (const auto [ticks, level] : candle.Levels())
            sum += ticks * candle.TickSize() * (level.SellVolume + level.BuyVolume);
        // The weight is the candle's own total, so the average relies on the level volumes adding
        // up to it.
        return {sum, candle.TotalVolume()};
    }
    const double shown = candle.ShownVolume();
    // For example, a high of 12, a low of 9 and a close of 12 give a typical price of 11; with a
    // shown volume of 100 the result is (1100, 100).
    if (shown > 0) return {(candle.High() + candle.Low() + candle.Close()) / 3 * shown, shown};
    return {};
}

VwapCalculation::Values VwapCalculation::Series(std::span<const market::FootprintCandle> candles, std::ptrdiff_t from,
                                                std::ptrdiff_t to, std::string_view anchor) {
    Values series;
    if (to < from) return series;
    const Period period = PeriodOf(anchor);
    const auto count = static_cast<std::size_t>(to - from + 1);
    series.Vwap.reserve(count);
    series.Keys.reserve(count);
    double priceVolume = 0, volume = 0;
    std::int64_t current = 0;
    // A separate flag marks the first candle, so no key value has to be reserved to mean "none
    // yet".
    bool started = false;
    for (std::ptrdiff_t i = from; i <= to; ++i) {
        const market::FootprintCandle& candle = candles[static_cast<std::size_t>(i)];
        const std::int64_t key = KeyOf(period, candle.OpenTime());
        if (!started || key != current) {
            priceVolume = volume = 0;
            current = key;
            started = true;
        }
        const TradedVolume traded = Traded(candle);
        priceVolume += traded.PriceVolume;
        volume += traded.Volume;
        // A candle without volume still gets an entry, which keeps both vectors aligned with the
        // candles. Example: 10 traded at 100 and then 30 at 104 give 4120 / 40 = 103.
        series.Vwap.push_back(volume > 0 ? priceVolume / volume : std::numeric_limits<double>::quiet_NaN());
        series.Keys.push_back(key);
    }
    return series;
}

std::ptrdiff_t VwapCalculation::SessionStart(std::span<const market::FootprintCandle> candles, std::ptrdiff_t index,
                                             std::string_view anchor) {
    const Period period = PeriodOf(anchor);
    // `index` must be a valid position, as its candle is read before any check. The walk stops at
    // the first differing key, so it relies on the candles being in time order.
    const std::int64_t key = KeyOf(period, candles[static_cast<std::size_t>(index)].OpenTime());
    while (index > 0 && KeyOf(period, candles[static_cast<std::size_t>(index - 1)].OpenTime()) == key) --index;
    return index;
}

void VwapCalculation::Line(std::span<const market::FootprintCandle> candles, std::ptrdiff_t from,
                           const Values& series, std::ptrdiff_t first, std::ptrdiff_t last,
                           const VwapSettings& settings, OverlayBuilder& out) {
    const std::string color = settings.Color.value_or(std::string());
    // Each segment reads the entry before it, so the loop starts no earlier than from + 1; at i ==
    // from the unsigned p - 1 would wrap around.
    for (std::ptrdiff_t i = std::max(first, from + 1); i <= last; ++i) {
        const auto p = static_cast<std::size_t>(i - from);
        const double before = series.Vwap[p - 1];
        const double value = series.Vwap[p];
        // Skipping leaves a gap in the line at a restart, so the last average of one period is not
        // joined to the first of the next.
        if (series.Keys[p - 1] != series.Keys[p] || std::isnan(before) || std::isnan(value)) continue;
        out.Add(Segment{candles[static_cast<std::size_t>(i - 1)].OpenTime(), before,
                        candles[static_cast<std::size_t>(i)].OpenTime(), value, color,
                        static_cast<double>(settings.LineWidth), false, {}});
    }
}

}  // namespace vc::core::indicators
