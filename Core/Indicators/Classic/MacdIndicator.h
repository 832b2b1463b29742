#pragma once

#include "Core/Indicators/Classic/MacdSettings.h"
#include "Core/Indicators/Classic/OscillatorIndicator.h"

namespace vc::core::indicators {

// MACD ("macd"): the fast exponential average of the closes less the slow one, its signal average
// and their difference as a histogram; the panel scales to its values, with one guide at 0.
class MacdIndicator final : public OscillatorIndicator<MacdSettings> {
public:
    static constexpr std::string_view IndicatorKey = "macd";

    std::string_view Key() const override;
    std::string_view Title() const override { return "MACD"; }

    OscillatorPanel Panel(Candles candles, const MacdSettings& settings, std::ptrdiff_t from,
                          std::ptrdiff_t to) const override;
};

}  // namespace vc::core::indicators
