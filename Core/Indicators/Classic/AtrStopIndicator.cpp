/*
 * Trails a stop behind the close at a multiple of the average true range, switching sides when a
 * close crosses it, and draws it as segments. Build has Compute work through all the candles it is
 * given, then joins neighbouring stops on the same side within the requested range. The live part
 * asks for the last segment alone, yet needs the whole history, because each stop depends on the
 * one before.
 */
#include "Core/Indicators/Classic/AtrStopIndicator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Core/Analysis/WilderAtr.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

namespace {

// Marks candles before the first full period, which Build then skips.
constexpr double NoStop = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::string_view AtrStopIndicator::Key() const { return IndicatorKey; }

std::string AtrStopIndicator::Describe(const IndicatorSettings& settings) const {
    if (const auto* s = settings.TryAs<AtrStopSettings>())
        return fmt::format("({}, {})", s->Period, common::FormatNumber(s->Multiplier, "0.##"));
    return {};
}

std::vector<double> AtrStopIndicator::Atr(Candles candles, int period) {
    std::vector<double> out(candles.size(), NoStop);
    if (period < 1) return out;
    analysis::WilderAtr atr(period);
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const market::FootprintCandle& c = candles[i];
        // Every candle is fed in order, even before the period is full, because the running
        // average builds on them; just the storing waits until candle period - 1.
        const double value = atr.Add(c.High(), c.Low(), c.Close());
        if (i + 1 >= static_cast<std::size_t>(period)) out[i] = value;
    }
    return out;
}

AtrStopIndicator::Stops AtrStopIndicator::Compute(Candles candles, int period, double multiplier) {
    Stops stops{std::vector<double>(candles.size(), NoStop), std::vector<bool>(candles.size(), false)};
    const int p = std::max(period, 1);
    // The first candle with an average true range, where the trail is seeded.
    const std::size_t s = static_cast<std::size_t>(p) - 1;
    if (candles.size() <= s) return stops;
    const std::vector<double> atr = Atr(candles, p);
    const double m = multiplier;
    // The seed takes its side from the last change in close, an unchanged close counting as long.
    // Testing for 0 first avoids reading a candle before the start when the period is 1.
    bool isLong = s == 0 || candles[s].Close() >= candles[s - 1].Close();
    double stop = isLong ? candles[s].Close() - m * atr[s] : candles[s].Close() + m * atr[s];
    stops.Stop[s] = stop;
    stops.Long[s] = isLong;
    for (std::size_t i = s + 1; i < candles.size(); ++i) {
        const double close = candles[i].Close();
        const double d = m * atr[i];
        if (isLong) {
            // With multiplier 3 and a range of 2 the distance is 6. From a long stop at 100, a
            // close of 110 lifts it to 104, a close of 107 leaves it there, and a close of 103
            // turns the side short with the stop at 109. A close equal to the stop does not
            // switch.
            if (close < stop) {
                isLong = false;
                stop = close + d;
            } else {
                stop = std::max(close - d, stop);
            }
        } else if (close > stop) {
            isLong = true;
            stop = close - d;
        } else {
            // Mirror of the long side: a short stop can fall or hold, but does not rise until the
            // side switches.
            stop = std::min(close + d, stop);
        }
        stops.Stop[i] = stop;
        stops.Long[i] = isLong;
    }
    return stops;
}

Overlay AtrStopIndicator::Build(Candles candles, const AtrStopSettings& settings, std::ptrdiff_t first,
                                std::ptrdiff_t last) {
    if (last <= 0) return Overlay::Empty();
    const Stops stops = Compute(candles, settings.Period, settings.Multiplier);
    const std::string longColor = settings.LongColor.value_or("");
    const std::string shortColor = settings.ShortColor.value_or("");
    OverlayBuilder builder;
    const auto end = std::min<std::ptrdiff_t>(last, static_cast<std::ptrdiff_t>(candles.size()) - 1);
    // An upper bound, since segments skipped below are counted too.
    builder.Reserve(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, end - std::max<std::ptrdiff_t>(first, 1) + 1)));
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(first, 1); i <= end; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const double before = stops.Stop[at - 1];
        const double now = stops.Stop[at];
        // A switch of side leaves a gap, so no line joins a stop below the price to one above it.
        if (std::isnan(before) || std::isnan(now) || stops.Long[at - 1] != stops.Long[at]) continue;
        builder.Add(Segment{.StartTime = candles[at - 1].OpenTime(),
                            .StartPrice = before,
                            .EndTime = candles[at].OpenTime(),
                            .EndPrice = now,
                            .Color = stops.Long[at] ? longColor : shortColor,
                            .Width = static_cast<double>(settings.LineWidth)});
    }
    return builder.Build();
}

Overlay AtrStopIndicator::ComputeClosed(const IndicatorInput& input, const AtrStopSettings& settings) const {
    const Candles closed = input.Closed().Span();
    return Build(closed, settings, 1, static_cast<std::ptrdiff_t>(closed.size()) - 1);
}

Overlay AtrStopIndicator::ComputeLive(const IndicatorInput& input, const AtrStopSettings& settings) const {
    const Candles all = input.Candles();
    // The live segment needs a closed candle to start from.
    if (all.size() < 2) return Overlay::Empty();
    const auto last = static_cast<std::ptrdiff_t>(all.size()) - 1;
    return Build(all, settings, last, last);
}

}  // namespace vc::core::indicators
