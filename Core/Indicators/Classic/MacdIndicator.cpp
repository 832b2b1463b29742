/*
 * Turns candles into a three-series panel: closes feed two exponential averages, their difference
 * is the MACD line, an average of that line is the signal, and the gap between the two is the
 * histogram. Every step works on arrays as long as the candles, so one index means the same candle
 * throughout, and from .. to only selects the points kept at the end.
 */
#include "Core/Indicators/Classic/MacdIndicator.h"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "Core/Indicators/Classic/OscillatorMath.h"

namespace vc::core::indicators {

std::string_view MacdIndicator::Key() const { return IndicatorKey; }

OscillatorPanel MacdIndicator::Panel(Candles candles, const MacdSettings& settings, std::ptrdiff_t from,
                                     std::ptrdiff_t to) const {
    const std::vector<double> closes = OscillatorBuild::Closes(candles);
    const std::vector<double> fast = OscillatorMath::Ema(closes, settings.Fast);
    const std::vector<double> slow = OscillatorMath::Ema(closes, settings.Slow);
    std::vector<double> macd(closes.size());
    for (std::size_t i = 0; i < macd.size(); ++i) macd[i] = fast[i] - slow[i];  // NaN where either is
    // Ema skips the leading NaN and starts from the first numbers: with 12, 26 and 9 the MACD
    // begins at index 25 and the signal, with the histogram, at 25 + 8 = 33.
    const std::vector<double> signal = OscillatorMath::Ema(macd, settings.Signal);
    std::vector<double> histogram(closes.size());
    for (std::size_t i = 0; i < histogram.size(); ++i) histogram[i] = macd[i] - signal[i];

    PanelSeries bars = OscillatorBuild::Series("Histograma", settings.PositiveColor.value_or(""), candles, histogram,
                                               from, to);
    // Both fields must be set before bars is moved into the list below.
    bars.IsHistogram = true;
    bars.NegativeColor = settings.NegativeColor.value_or("");
    return OscillatorPanel{
        .Title = fmt::format("MACD {},{},{}", settings.Fast, settings.Slow, settings.Signal),
        .Guides = std::make_shared<const std::vector<double>>(std::vector<double>{0}),
        .Series = std::make_shared<const std::vector<PanelSeries>>(std::vector<PanelSeries>{
            std::move(bars), OscillatorBuild::Series("MACD", settings.MacdColor.value_or(""), candles, macd, from, to),
            OscillatorBuild::Series("Señal", settings.SignalColor.value_or(""), candles, signal, from, to)}),
    };
}

}  // namespace vc::core::indicators
