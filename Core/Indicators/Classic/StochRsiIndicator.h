#pragma once

#include "Core/Indicators/Classic/OscillatorIndicator.h"
#include "Core/Indicators/Classic/StochRsiSettings.h"

namespace vc::core::indicators {

// The stochastic of the RSI ("stoch_rsi"): the RSI taken as close, high and low of a stochastic,
// with %K and %D as for the stochastic.
class StochRsiIndicator final : public OscillatorIndicator<StochRsiSettings> {
public:
    static constexpr std::string_view IndicatorKey = "stoch_rsi";

    std::string_view Key() const override;
    std::string_view Title() const override { return "RSI-Estocástico"; }

    OscillatorPanel Panel(Candles candles, const StochRsiSettings& settings, std::ptrdiff_t from,
                          std::ptrdiff_t to) const override;
};

}  // namespace vc::core::indicators
