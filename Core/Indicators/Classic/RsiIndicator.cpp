/*
 * Builds the RSI panel by taking the closes, computing the whole RSI series and handing it on with
 * the range to show.
 */
#include "Core/Indicators/Classic/RsiIndicator.h"

#include <memory>

#include <fmt/format.h>

#include "Core/Indicators/Classic/OscillatorMath.h"

namespace vc::core::indicators {

std::string_view RsiIndicator::Key() const { return IndicatorKey; }

OscillatorPanel RsiIndicator::Panel(Candles candles, const RsiSettings& settings, std::ptrdiff_t from,
                                    std::ptrdiff_t to) const {
    // Computed over all candles whatever from and to are: Wilder's smoothing carries earlier
    // closes forward, so starting at from would change the values.
    const std::vector<double> rsi = OscillatorMath::Rsi(OscillatorBuild::Closes(candles), settings.Period);
    // Guides run from low to high, 30, 50 and 70 with the default settings.
    return OscillatorPanel{
        .Title = fmt::format("RSI {}", settings.Period),
        .Minimum = 0,
        .Maximum = 100,
        .Guides = std::make_shared<const std::vector<double>>(
            std::vector<double>{static_cast<double>(settings.Oversold), 50, static_cast<double>(settings.Overbought)}),
        .Series = std::make_shared<const std::vector<PanelSeries>>(std::vector<PanelSeries>{
            OscillatorBuild::Series("RSI", settings.Color.value_or(""), candles, rsi, from, to)}),
    };
}

}  // namespace vc::core::indicators
