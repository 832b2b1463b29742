/*
 * Times every trade posted singly against the clock and then forwards it to the wrapped input,
 * while a reset drops the samples before the inner chart starts over; both references are kept, so
 * their objects must outlive this one.
 */
#include "App/Feeds/LatencyTrackingInput.h"

#include "App/Feeds/SimulatedFeedDriver.h"

namespace vc::app::feeds {

LatencyTrackingInput::LatencyTrackingInput(core::chart::IChartInput& inner, core::history::TickLatency& latency,
                                           std::function<double(double)> clockShift, double resolution,
                                           std::function<double()> now)
    : inner_(inner),
      latency_(latency),
      clockShift_(clockShift ? std::move(clockShift) : std::function<double(double)>([](double) { return 0.0; })),
      resolution_(resolution),
      now_(now ? std::move(now) : std::function<double()>(&SimulatedFeedDriver::SystemNow)) {}

void LatencyTrackingInput::PostTick(const core::market::Tick& tick) {
    Record(tick);
    inner_.PostTick(tick);
}

void LatencyTrackingInput::Reset(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe) {
    latency_.Clear();
    inner_.Reset(instrument, timeframe);
}

void LatencyTrackingInput::Record(const core::market::Tick& tick) {
    const double now = now_();
    // The shift is asked for at the very reading it corrects: at 100.0 with a shift of -0.25 the
    // arrival recorded is 99.75.
    latency_.Record(now + clockShift_(now), tick.Timestamp, resolution_);
}

}  // namespace vc::app::feeds
