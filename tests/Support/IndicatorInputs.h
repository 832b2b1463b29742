#pragma once
// Candles and indicator inputs for indicator tests.

#include <vector>

#include "Core/Engine/FootprintCandle.h"
#include "Core/Engine/Instruments.h"
#include "Core/Engine/Timeframes.h"
#include "Core/Indicators/IndicatorInput.h"

namespace vc::test {

// One M1 candle per close, opening at 0, 60, 120, … seconds, all four prices at the close.
inline std::vector<vc::core::engine::FootprintCandle> CandlesClosingAt(const std::vector<double>& closes) {
    std::vector<vc::core::engine::FootprintCandle> candles;
    for (size_t i = 0; i < closes.size(); ++i)
        candles.emplace_back(60.0 * static_cast<double>(i), closes[i], closes[i], closes[i], closes[i], 0.25);
    return candles;
}

// An MES M1 input over the candles (the last one is the forming candle).
inline vc::core::indicators::IndicatorInput InputOver(const std::vector<vc::core::engine::FootprintCandle>& candles) {
    return {candles, vc::core::engine::Instruments::Get("MES"), vc::core::engine::Timeframes::M1};
}

}  // namespace vc::test
