#pragma once
// The chart input in front of a chart group for a broker feed: every single live trade gives a
// latency sample (arrival against the broker's stamp) before it is passed on; everything else is
// passed on unchanged.

#include <functional>

#include "Core/Chart/IChartInput.h"
#include "Core/History/TickLatency.h"

namespace vc::app::feeds {

class LatencyTrackingInput final : public core::chart::IChartInput {
public:
    // clockShift: seconds added to the arrival time (none: 0); resolution: granularity of the
    // broker's stamps in seconds; now: epoch seconds (none: the system clock in whole ms).
    LatencyTrackingInput(core::chart::IChartInput& inner, core::history::TickLatency& latency,
                         std::function<double(double)> clockShift = {}, double resolution = 1.0,
                         std::function<double()> now = {});

    void PostTick(const core::market::Tick& tick) override;
    void PostTicks(core::history::TickBatch ticks) override { inner_.PostTicks(std::move(ticks)); }
    void PostQuote(double bid, double ask) override { inner_.PostQuote(bid, ask); }
    void PostHistory(std::vector<core::market::FootprintCandle> candles) override { inner_.PostHistory(std::move(candles)); }
    void PostRecordedCandles(std::vector<core::market::FootprintCandle> candles) override {
        inner_.PostRecordedCandles(std::move(candles));
    }
    void PostMissingCandles(std::vector<core::market::FootprintCandle> candles) override {
        inner_.PostMissingCandles(std::move(candles));
    }
    // Clears the samples first.
    void Reset(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe) override;
    std::vector<core::chart::SideHistorySink> SideHistorySinks(const core::market::Timeframe& mainTimeframe) override {
        return inner_.SideHistorySinks(mainTimeframe);
    }
    std::vector<core::chart::SideRecordedSink> SideRecordedSinks(const core::market::Timeframe& mainTimeframe) override {
        return inner_.SideRecordedSinks(mainTimeframe);
    }

    void Record(const core::market::Tick& tick);

private:
    core::chart::IChartInput& inner_;
    core::history::TickLatency& latency_;
    std::function<double(double)> clockShift_;
    double resolution_;
    std::function<double()> now_;
};

}  // namespace vc::app::feeds
