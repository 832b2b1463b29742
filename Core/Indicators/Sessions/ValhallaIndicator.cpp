/*
 * Keeps no result between calls, so each live refresh recalculates the zones over the whole candle
 * span it receives.
 */
#include "Core/Indicators/Sessions/ValhallaIndicator.h"

#include "Core/Indicators/Sessions/Valhalla.h"

namespace vc::core::indicators {

Overlay ValhallaIndicator::ComputeLive(const IndicatorInput& input, const ValhallaSettings& settings) const {
    return Valhalla::Compute(input.Candles(), input.TickSize(), input.Timeframe().Seconds, settings);
}

}  // namespace vc::core::indicators
