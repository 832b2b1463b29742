/*
 * Cuts candles into days and draws levels around each day's open from the average range of the
 * days before it. Both computations group their candles with GroupByDay and hand the days to
 * Build, which asks AdrBefore for each average. They split the days between them: the closed part
 * stops before the last closed day, and the live part starts at that same day, so a day that is
 * still growing is redrawn live.
 */
#include "Core/Indicators/Classic/AdrIndicator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::indicators {

std::string_view AdrIndicator::Key() const { return IndicatorKey; }

std::string AdrIndicator::Describe(const IndicatorSettings& settings) const {
    if (const auto* s = settings.TryAs<AdrSettings>()) return fmt::format("({})", s->Days);
    return {};
}

// Expects candles in time order, since each one is compared with the latest day alone. With a
// start hour of 22 the shift is 79200 seconds: a candle opening at 79199 gets key -1 and one at
// 79200 gets key 0, so a new day begins there.
std::vector<AdrIndicator::Day> AdrIndicator::GroupByDay(Candles candles, int dayStartHourUtc) {
    std::vector<Day> days;
    const double shift = static_cast<double>(dayStartHourUtc) * 3600;
    double key = 0;
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const market::FootprintCandle& c = candles[i];
        // Rounding down, not towards zero, keeps times before the shift apart from the day after
        // it; truncation would give both key 0.
        const double candleKey = std::floor((c.OpenTime() - shift) / SecondsPerDay);
        const int index = static_cast<int>(i);
        // The empty check is needed because 0, the initial key, is also a real day key.
        if (!days.empty() && candleKey == key) {
            Day& day = days.back();
            day.Last = index;
            day.High = std::max(day.High, c.High());
            day.Low = std::min(day.Low, c.Low());
        } else {
            days.push_back({index, index, c.Open(), c.High(), c.Low()});
            key = candleKey;
        }
    }
    return days;
}

// For index 5 and count 3 the days 2, 3 and 4 are averaged. In a list of several days, day 0 is
// left out because the candles may begin part-way through it, so day 1 has no average either. A
// count of zero or less also gives none.
std::optional<double> AdrIndicator::AdrBefore(std::span<const Day> days, int index, int count) {
    // In 64 bits: a hand-edited count may be any 32-bit value.
    const std::int64_t first = std::max<std::int64_t>(std::int64_t{index} - count, days.size() > 1 ? 1 : 0);
    if (first >= index) return std::nullopt;
    double sum = 0;
    for (std::int64_t d = first; d < index; ++d) {
        const Day& day = days[static_cast<std::size_t>(d)];
        sum += day.High - day.Low;
    }
    // Divides by the days really used, which near the start of the list are fewer than count.
    return sum / static_cast<double>(index - first);
}

std::string AdrIndicator::Label(double average, double dayRange, double tickSize) {
    std::string label = "ADR " + common::FormatNumber(average, fmt::format("F{}", market::PriceMath::DecimalsOf(tickSize)));
    if (average == 0) return label;  // no share of a zero range
    // A day range of 30 against an average of 40 reads as 75%.
    return label + " · hoy " + common::FormatNumber(dayRange / average * 100, "0") + "%";
}

Overlay AdrIndicator::Build(Candles candles, const IndicatorInput& input, std::span<const Day> days,
                            const AdrSettings& settings, int firstDay, int lastDay, bool live) {
    OverlayBuilder builder;
    const std::string color = settings.Color.value_or("");
    const double width = settings.LineWidth;
    const int last = std::min(lastDay, static_cast<int>(days.size()) - 1);
    for (int d = std::max(firstDay, 0); d <= last; ++d) {
        const std::optional<double> average = AdrBefore(days, d, settings.Days);
        if (!average) continue;
        const Day& day = days[static_cast<std::size_t>(d)];
        // With an average range of 40 and LevelPercent 50 the offset is 20, so an open of 100
        // gives levels at 120 and 80.
        const double offset = settings.LevelPercent * *average / 100;
        const double start = candles[static_cast<std::size_t>(day.First)].OpenTime();
        // Adding the candle length carries the levels to the end of the day's last candle, and
        // gives a day of one candle a visible width.
        const double end = candles[static_cast<std::size_t>(day.Last)].OpenTime() + input.Timeframe().Seconds;
        const bool labelled = live && d == static_cast<int>(days.size()) - 1;
        builder.Add(Segment{.StartTime = start,
                            .StartPrice = day.Open + offset,
                            .EndTime = end,
                            .EndPrice = day.Open + offset,
                            .Color = color,
                            .Width = width,
                            .Dashed = true,
                            .Label = labelled ? Label(*average, day.High - day.Low, input.TickSize()) : ""});
        builder.Add(Segment{.StartTime = start,
                            .StartPrice = day.Open - offset,
                            .EndTime = end,
                            .EndPrice = day.Open - offset,
                            .Color = color,
                            .Width = width,
                            .Dashed = true});
        if (settings.ShowOpen)
            builder.Add(Segment{.StartTime = start,
                                .StartPrice = day.Open,
                                .EndTime = end,
                                .EndPrice = day.Open,
                                .Color = color,
                                .Width = 1,
                                .Dashed = true});
    }
    return builder.Build();
}

Overlay AdrIndicator::ComputeClosed(const IndicatorInput& input, const AdrSettings& settings) const {
    const Candles closed = input.Closed().Span();
    const std::vector<Day> days = GroupByDay(closed, settings.DayStartHourUtc);
    // With no day or a single one the last index is negative and Build draws nothing.
    return Build(closed, input, days, settings, 0, static_cast<int>(days.size()) - 2, false);
}

Overlay AdrIndicator::ComputeLive(const IndicatorInput& input, const AdrSettings& settings) const {
    const Candles all = input.Candles();
    if (all.empty()) return Overlay::Empty();
    const std::vector<Day> days = GroupByDay(all, settings.DayStartHourUtc);
    // The forming candle is the last one, so the last closed is one before it. With a single
    // candle this is -1, no day contains it and first stays 0.
    const int lastClosed = static_cast<int>(all.size()) - 2;
    int first = 0;
    // When the forming candle opens a new day, this finds the day just ended. The closed part has
    // left that day out, so starting here draws both days without a gap.
    for (std::size_t d = 0; d < days.size(); ++d)
        if (days[d].First <= lastClosed && lastClosed <= days[d].Last) first = static_cast<int>(d);
    return Build(all, input, days, settings, first, static_cast<int>(days.size()) - 1, true);
}

}  // namespace vc::core::indicators
