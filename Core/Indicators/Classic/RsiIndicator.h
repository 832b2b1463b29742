#pragma once

#include "Core/Indicators/Classic/OscillatorIndicator.h"
#include "Core/Indicators/Classic/RsiSettings.h"

namespace vc::core::indicators {

// Wilder's relative strength index of the closes ("rsi"), 0 to 100 with the oversold, middle and
// overbought guides.
class RsiIndicator final : public OscillatorIndicator<RsiSettings> {
public:
    static constexpr std::string_view IndicatorKey = "rsi";

    std::string_view Key() const override;
    std::string_view Title() const override { return "RSI"; }

    OscillatorPanel Panel(Candles candles, const RsiSettings& settings, std::ptrdiff_t from,
                          std::ptrdiff_t to) const override;
};

}  // namespace vc::core::indicators
