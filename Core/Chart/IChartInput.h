#pragma once
// How feeds post into a chart: an engine, a group of engines, or a wrapper in front of either.
// Posting never blocks and is safe from any thread.

#include <vector>

#include "Core/Chart/SideHistorySink.h"
#include "Core/Chart/SideRecordedSink.h"
#include "Core/History/TickBatch.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

class IChartInput {
public:
    virtual ~IChartInput() = default;

    // One live trade.
    virtual void PostTick(const market::Tick& tick) = 0;
    // Recorded, replayed or back-filled trades.
    virtual void PostTicks(history::TickBatch ticks) = 0;
    virtual void PostQuote(double bid, double ask) = 0;
    // Broker history bars.
    virtual void PostHistory(std::vector<market::FootprintCandle> candles) = 0;
    // Candles rebuilt from recorded ticks.
    virtual void PostRecordedCandles(std::vector<market::FootprintCandle> candles) = 0;
    // Candles that fill gaps.
    virtual void PostMissingCandles(std::vector<market::FootprintCandle> candles) = 0;
    // Start over on another instrument or timeframe.
    virtual void Reset(const market::Instrument& instrument, const market::Timeframe& timeframe) = 0;
    // Start over on these candles in one step, so that no snapshot shows the chart in between; by
    // default a reset, then the candles as history.
    virtual void ResetWithHistory(const market::Instrument& instrument, const market::Timeframe& timeframe,
                                  std::vector<market::FootprintCandle> candles) {
        Reset(instrument, timeframe);
        PostHistory(std::move(candles));
    }

    // Where history and recorded candles of the side panes go; none by default.
    virtual std::vector<SideHistorySink> SideHistorySinks(const market::Timeframe& mainTimeframe) { return {}; }
    virtual std::vector<SideRecordedSink> SideRecordedSinks(const market::Timeframe& mainTimeframe) { return {}; }
};

}  // namespace vc::core::chart
