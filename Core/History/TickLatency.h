#pragma once
// Rolling average of how late live trade ticks arrive compared with the broker's timestamps.
// Written by the feed thread that delivers ticks, read by the UI thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "Core/History/LatencyLevel.h"

namespace vc::core::history {

class TickLatency {
public:
    static constexpr std::size_t SampleSize = 50;
    static constexpr int WarningMs = 50;
    static constexpr int DangerMs = 150;
    static constexpr double LargestPlausibleSeconds = 60.0;

    // `now` is the receive time in epoch seconds, already corrected for the offset between the
    // local and the broker's clock; `tickResolution` is the granularity of the broker's stamps
    // (1 for whole seconds, 0 for exact stamps). Implausible latencies are discarded.
    void Record(double now, double tickTimestamp, double tickResolution = 0);

    // Mean of the kept samples in whole milliseconds (halves to even, never negative); none
    // without samples.
    std::optional<std::int32_t> AverageMilliseconds() const;

    LatencyLevel Level() const;

    void Clear();

private:
    mutable std::mutex gate_;
    std::array<double, SampleSize> samples_{};  // ring buffer, oldest at head_
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vc::core::history
