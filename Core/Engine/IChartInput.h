#pragma once
// How feeds post into a chart: an engine, a group of engines, or a wrapper in front of either.
// Posting never blocks and is safe from any thread.

#include <vector>

#include "Core/Engine/FootprintCandle.h"
#include "Core/Engine/Instrument.h"
#include "Core/Engine/SideHistorySink.h"
#include "Core/Engine/SideRecordedSink.h"
#include "Core/Engine/Tick.h"
#include "Core/Engine/TickBatch.h"
#include "Core/Engine/Timeframe.h"

namespace vc::core::engine {

class IChartInput {
public:
    virtual ~IChartInput() = default;

    // One live trade.
    virtual void PostTick(const Tick& tick) = 0;
    // Recorded, replayed or back-filled trades.
    virtual void PostTicks(TickBatch ticks) = 0;
    virtual void PostQuote(double bid, double ask) = 0;
    // Broker history bars.
    virtual void PostHistory(std::vector<FootprintCandle> candles) = 0;
    // Candles rebuilt from recorded ticks.
    virtual void PostRecordedCandles(std::vector<FootprintCandle> candles) = 0;
    // Candles that fill gaps.
    virtual void PostMissingCandles(std::vector<FootprintCandle> candles) = 0;
    // Start over on another instrument or timeframe.
    virtual void Reset(const Instrument& instrument, const Timeframe& timeframe) = 0;

    // Where history and recorded candles of the side panes go; none by default.
    virtual std::vector<SideHistorySink> SideHistorySinks(const Timeframe& mainTimeframe) { return {}; }
    virtual std::vector<SideRecordedSink> SideRecordedSinks(const Timeframe& mainTimeframe) { return {}; }
};

}  // namespace vc::core::engine
