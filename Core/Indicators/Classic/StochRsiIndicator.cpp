/*
 * Chains two calculations, RSI and then stochastic, and leaves smoothing and panel layout to the
 * plain stochastic's KdPanel.
 */
#include "Core/Indicators/Classic/StochRsiIndicator.h"

#include <vector>

#include <fmt/format.h>

#include "Core/Indicators/Classic/OscillatorMath.h"
#include "Core/Indicators/Classic/StochasticIndicator.h"

namespace vc::core::indicators {

std::string_view StochRsiIndicator::Key() const { return IndicatorKey; }

OscillatorPanel StochRsiIndicator::Panel(Candles candles, const StochRsiSettings& settings, std::ptrdiff_t from,
                                         std::ptrdiff_t to) const {
    const std::vector<double> rsi = OscillatorMath::Rsi(OscillatorBuild::Closes(candles), settings.RsiPeriod);
    // The RSI's leading NaNs delay each later stage. With the defaults the RSI starts at element
    // 14, raw at 27, %K at 29 and %D at 31. An RSI that stays flat over the window gives 50.
    const std::vector<double> raw = OscillatorMath::Stochastic(rsi, rsi, rsi, settings.StochPeriod);
    return StochasticIndicator::KdPanel(fmt::format("RSI-Estocástico {},{}", settings.RsiPeriod, settings.StochPeriod),
                                        raw, settings.KSmooth, settings.DPeriod, settings.KColor.value_or(""),
                                        settings.DColor.value_or(""), candles, from, to);
}

}  // namespace vc::core::indicators
