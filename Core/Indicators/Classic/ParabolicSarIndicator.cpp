/*
 * Carries trend, stop, trend extreme and acceleration through one forward pass over the candles,
 * then turns part of that series into dots. The closed and the live result both go through Build,
 * which runs Compute from the first candle each time, since a stop depends on the candles before
 * it. The two differ only in the candles they pass and the range they draw.
 */
#include "Core/Indicators/Classic/ParabolicSarIndicator.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

std::string_view ParabolicSarIndicator::Key() const { return IndicatorKey; }

ParabolicSarIndicator::Series ParabolicSarIndicator::Compute(Candles candles, double start, double increment,
                                                             double maximum) {
    Series series{std::vector<double>(candles.size(), std::numeric_limits<double>::quiet_NaN()),
                  std::vector<bool>(candles.size(), false)};
    // A direction needs two closes, so with fewer the SAR stays NaN.
    if (candles.size() < 2) return series;
    // An equal close counts as up. The stop starts at candle 0's low in an up trend, at its high
    // in a down trend, and the extreme at the opposite end.
    bool up = candles[1].Close() >= candles[0].Close();
    double sar = up ? candles[0].Low() : candles[0].High();
    double extreme = up ? candles[0].High() : candles[0].Low();
    double acceleration = start;
    series.Up[0] = up;
    for (std::size_t i = 1; i < candles.size(); ++i) {
        const market::FootprintCandle& c = candles[i];
        // Closes a share of the gap to the extreme: from 100 towards 110 at 0.02 the stop moves to
        // 100.2.
        sar += acceleration * (extreme - sar);
        if (up) {
            // The stop may not pass the lows of the two candles before. This comes ahead of the
            // reversal test, which compares against the limited stop.
            sar = std::min(sar, candles[i - 1].Low());
            if (i >= 2) sar = std::min(sar, candles[i - 2].Low());
            if (c.Low() < sar) {
                up = false;
                // The old trend's extreme becomes the new stop, so it has to be read before the
                // next line overwrites it.
                sar = extreme;
                extreme = c.Low();
                acceleration = start;
            } else if (c.High() > extreme) {
                extreme = c.High();
                // With the defaults the acceleration climbs from 0.02 to its cap of 0.2 in nine
                // new extremes.
                acceleration = std::min(acceleration + increment, maximum);
            }
        } else {
            sar = std::max(sar, candles[i - 1].High());
            if (i >= 2) sar = std::max(sar, candles[i - 2].High());
            if (c.High() > sar) {
                up = true;
                sar = extreme;
                extreme = c.High();
                acceleration = start;
            } else if (c.Low() < extreme) {
                extreme = c.Low();
                acceleration = std::min(acceleration + increment, maximum);
            }
        }
        series.Sar[i] = sar;
        series.Up[i] = up;
    }
    return series;
}

Overlay ParabolicSarIndicator::Build(Candles candles, const ParabolicSarSettings& settings, std::ptrdiff_t first,
                                     std::ptrdiff_t last) {
    // Candle 0 has no SAR, so a range ending there, or at -1 for an empty input, has no dots.
    if (last <= 0) return Overlay::Empty();
    const Series series = Compute(candles, settings.Start, settings.Increment, settings.Maximum);
    const std::string upColor = settings.UpColor.value_or("");
    const std::string downColor = settings.DownColor.value_or("");
    OverlayBuilder builder;
    const auto end = std::min<std::ptrdiff_t>(last, static_cast<std::ptrdiff_t>(candles.size()) - 1);
    // An empty range is held at 0 before the cast, since a negative count would become a huge
    // unsigned one.
    builder.Reserve(0, static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, end - std::max<std::ptrdiff_t>(first, 1) + 1)));
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(first, 1); i <= end; ++i) {
        const auto at = static_cast<std::size_t>(i);
        builder.Add(Marker{.Time = candles[at].OpenTime(),
                           .Price = series.Sar[at],
                           .Kind = std::string(MarkerKinds::Dot),
                           .Color = series.Up[at] ? upColor : downColor,
                           .Direction = 1,
                           .Size = static_cast<double>(settings.DotSize)});
    }
    return builder.Build();
}

Overlay ParabolicSarIndicator::ComputeClosed(const IndicatorInput& input, const ParabolicSarSettings& settings) const {
    const Candles closed = input.Closed().Span();
    return Build(closed, settings, 1, static_cast<std::ptrdiff_t>(closed.size()) - 1);
}

Overlay ParabolicSarIndicator::ComputeLive(const IndicatorInput& input, const ParabolicSarSettings& settings) const {
    const Candles all = input.Candles();
    if (all.size() < 2) return Overlay::Empty();
    const auto last = static_cast<std::ptrdiff_t>(all.size()) - 1;
    // Draws the last candle alone, from a series over all of them.
    return Build(all, settings, last, last);
}

}  // namespace vc::core::indicators
