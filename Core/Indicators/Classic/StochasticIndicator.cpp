/*
 * Computes a raw stochastic from closes, highs and lows and turns it into a panel with a %K and a
 * %D line. Panel does the first half and KdPanel the second; KdPanel is static and takes finished
 * raw values, so the stochastic RSI can use it too.
 */
#include "Core/Indicators/Classic/StochasticIndicator.h"

#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Core/Indicators/Classic/OscillatorMath.h"

namespace vc::core::indicators {

std::string_view StochasticIndicator::Key() const { return IndicatorKey; }

OscillatorPanel StochasticIndicator::KdPanel(std::string title, std::span<const double> raw, int kSmooth,
                                             int dPeriod, std::string kColor, std::string dColor, Candles candles,
                                             std::ptrdiff_t from, std::ptrdiff_t to) {
    // At kSmooth 1 an average would equal the raw value, so the values are copied. A kSmooth below
    // 1 takes this way too, where Sma would give NaN throughout.
    const std::vector<double> k =
        kSmooth > 1 ? OscillatorMath::Sma(raw, kSmooth) : std::vector<double>(raw.begin(), raw.end());
    // Averages the smoothed %K, not raw, so its start is delayed twice: with 14, 3 and 3 raw
    // starts at element 13, %K at 15 and %D at 17.
    const std::vector<double> d = OscillatorMath::Sma(k, dPeriod);
    return OscillatorPanel{
        .Title = std::move(title),
        .Minimum = 0,
        .Maximum = 100,
        .Guides = std::make_shared<const std::vector<double>>(std::vector<double>{20, 50, 80}),
        .Series = std::make_shared<const std::vector<PanelSeries>>(
            std::vector<PanelSeries>{OscillatorBuild::Series("%K", std::move(kColor), candles, k, from, to),
                                     OscillatorBuild::Series("%D", std::move(dColor), candles, d, from, to)}),
    };
}

OscillatorPanel StochasticIndicator::Panel(Candles candles, const StochasticSettings& settings, std::ptrdiff_t from,
                                           std::ptrdiff_t to) const {
    // Uses all candles, so the window of the first shown candle can reach back before from.
    const std::vector<double> raw = OscillatorMath::Stochastic(
        OscillatorBuild::Closes(candles), OscillatorBuild::Highs(candles), OscillatorBuild::Lows(candles),
        settings.KPeriod);
    return KdPanel(fmt::format("Estocástico {},{},{}", settings.KPeriod, settings.KSmooth, settings.DPeriod), raw,
                   settings.KSmooth, settings.DPeriod, settings.KColor.value_or(""), settings.DColor.value_or(""),
                   candles, from, to);
}

}  // namespace vc::core::indicators
