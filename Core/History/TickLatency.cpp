/*
 * Keeps the latest plausible latencies in a ring and derives an average and a grade from them on
 * demand. Recording, reading and clearing take the same lock, so a reader does not see a half-made
 * change.
 */
#include "Core/History/TickLatency.h"

#include <algorithm>

#include "Core/Common/Numeric.h"

namespace vc::core::history {

void TickLatency::Record(double now, double tickTimestamp, double tickResolution) {
    // A rounded-down stamp is on average half a step old: stamp 100 with resolution 1, received at
    // 100.7, gives 0.2 s.
    const double latency = now - (tickTimestamp + tickResolution * 0.5);
    // Written so that a NaN latency (a NaN stamp or clock) is discarded as well.
    if (!(latency >= -tickResolution && latency < LargestPlausibleSeconds)) return;
    std::lock_guard lock(gate_);
    if (count_ < SampleSize) {
        samples_[(head_ + count_) % SampleSize] = latency;
        ++count_;
    } else {
        samples_[head_] = latency;  // the oldest drops out
        head_ = (head_ + 1) % SampleSize;
    }
}

std::optional<std::int32_t> TickLatency::AverageMilliseconds() const {
    double sum = 0;
    std::size_t n = 0;
    {
        std::lock_guard lock(gate_);
        n = count_;
        for (std::size_t i = 0; i < count_; ++i) sum += samples_[(head_ + i) % SampleSize];  // oldest first
    }
    if (n == 0) return std::nullopt;
    const double ms = common::RoundHalfEven(sum / static_cast<double>(n) * 1000.0);
    // Samples may be as low as -tickResolution, so the mean can be negative.
    return std::max(common::SaturateToInt32(ms), 0);
}

LatencyLevel TickLatency::Level() const {
    // Takes no lock here: AverageMilliseconds locks the non-recursive mutex itself.
    const auto average = AverageMilliseconds();
    if (!average || *average < WarningMs) return LatencyLevel::Good;
    return *average < DangerMs ? LatencyLevel::Warning : LatencyLevel::Danger;
}

void TickLatency::Clear() {
    std::lock_guard lock(gate_);
    // Old values stay in the array, but a zero count hides them.
    head_ = 0;
    count_ = 0;
}

}  // namespace vc::core::history
