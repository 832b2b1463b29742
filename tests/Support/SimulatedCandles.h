#pragma once
// Footprint candles built from seeded simulated trades, for indicator tests that need a realistic
// chart without an engine.

#include <vector>

#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

namespace vc::test {

// `count` ES candles of the timeframe ending at `end`, `ticksPerCandle` trades each; the last one
// is the forming candle.
inline std::vector<core::market::FootprintCandle> SimulatedCandles(int count, double end, int ticksPerCandle = 200,
                                                                   int seed = 7,
                                                                   const core::market::Timeframe& timeframe =
                                                                       core::market::Timeframes::M5) {
    const core::market::Instrument& es = core::market::Instruments::Get("ES");
    core::chart::SimulatedTickSource source(es, seed);
    core::market::FootprintAggregator aggregator(es.TickSize, timeframe);
    for (const core::market::Tick& tick : source.InitialTicks(timeframe, count, end, ticksPerCandle))
        aggregator.AddTick(tick);
    return aggregator.Candles();
}

}  // namespace vc::test
