#pragma once

#include <span>
#include <string>

#include "Core/Indicators/Classic/OscillatorIndicator.h"
#include "Core/Indicators/Classic/StochasticSettings.h"

namespace vc::core::indicators {

// The stochastic oscillator ("stochastic"): where the close lies in the range of the last KPeriod
// candles, smoothed into %K, and its average %D; 0 to 100 with guides at 20, 50 and 80.
class StochasticIndicator final : public OscillatorIndicator<StochasticSettings> {
public:
    static constexpr std::string_view IndicatorKey = "stochastic";

    std::string_view Key() const override;
    std::string_view Title() const override { return "Estocástico"; }

    OscillatorPanel Panel(Candles candles, const StochasticSettings& settings, std::ptrdiff_t from,
                          std::ptrdiff_t to) const override;

    // The panel of a raw stochastic: %K = its simple average over kSmooth values when kSmooth > 1,
    // else the raw values; %D = the simple average of %K over dPeriod values.
    static OscillatorPanel KdPanel(std::string title, std::span<const double> raw, int kSmooth, int dPeriod,
                                   std::string kColor, std::string dColor, Candles candles, std::ptrdiff_t from,
                                   std::ptrdiff_t to);
};

}  // namespace vc::core::indicators
