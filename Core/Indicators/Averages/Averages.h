#pragma once
// Moving-average arithmetic over candle closes. Every array has one value per candle, NaN where
// there is none.

#include <cstddef>
#include <span>
#include <vector>

#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class Averages {
public:
    using Candles = std::span<const market::FootprintCandle>;

    // Element i, from period - 1 on, is the mean of the closes of candles i - period + 1 .. i.
    static std::vector<double> Simple(Candles candles, int period);

    // All NaN with fewer candles than the period. Otherwise element period - 1 is the mean of the
    // first period closes and each later one previous + (close - previous) * 2 / (period + 1).
    static std::vector<double> Exponential(Candles candles, int period);

    // Element i, from period - 1 on, is the population deviation of the closes of candles
    // i - period + 1 .. i around means[i].
    static std::vector<double> StandardDeviation(Candles candles, std::span<const double> means, int period);

    // One segment per i from max(from, 1) to `to`, skipping i where values[i - 1] or values[i] is
    // NaN: from (open time of candle i - 1, values[i - 1]) to (open time of candle i, values[i]),
    // in the colour colorOf(values[i - 1], values[i]) returns, of the given width, solid, unlabelled.
    template <class ColorOf>
    static void Line(Candles candles, std::span<const double> values, std::ptrdiff_t from, std::ptrdiff_t to,
                     ColorOf&& colorOf, double width, OverlayBuilder& into) {
        const std::ptrdiff_t last = std::min<std::ptrdiff_t>(to, static_cast<std::ptrdiff_t>(values.size()) - 1);
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(from, 1); i <= last; ++i) {
            const double previous = values[static_cast<std::size_t>(i - 1)];
            const double current = values[static_cast<std::size_t>(i)];
            if (previous != previous || current != current) continue;
            into.Add(Segment{.StartTime = candles[static_cast<std::size_t>(i - 1)].OpenTime(),
                             .StartPrice = previous,
                             .EndTime = candles[static_cast<std::size_t>(i)].OpenTime(),
                             .EndPrice = current,
                             .Color = colorOf(previous, current),
                             .Width = width});
        }
    }

    static std::vector<double> Nan(std::size_t count);
};

}  // namespace vc::core::indicators
