#pragma once
// Candles and indicator inputs for indicator tests.

#include <vector>

#include "Core/Indicators/Framework/IndicatorInput.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

namespace vc::test {

// One M1 candle per close, opening at 0, 60, 120, … seconds, all four prices at the close.
inline std::vector<vc::core::market::FootprintCandle> CandlesClosingAt(const std::vector<double>& closes) {
    std::vector<vc::core::market::FootprintCandle> candles;
    for (size_t i = 0; i < closes.size(); ++i)
        candles.emplace_back(60.0 * static_cast<double>(i), closes[i], closes[i], closes[i], closes[i], 0.25);
    return candles;
}

// An MES M1 input over the candles (the last one is the forming candle).
inline vc::core::indicators::IndicatorInput InputOver(const std::vector<vc::core::market::FootprintCandle>& candles) {
    return {candles, vc::core::market::Instruments::Get("MES"), vc::core::market::Timeframes::M1};
}

}  // namespace vc::test
