#pragma once
// Whether a tick-latency warning is due, and whether the chart may show it.

#include <cstdint>
#include <optional>

namespace vc::core::history {

class LatencyAlert {
public:
    static bool IsHigh(std::optional<std::int32_t> averageMilliseconds, std::int32_t thresholdMilliseconds) noexcept {
        return averageMilliseconds && *averageMilliseconds > thresholdMilliseconds;
    }

    // Never while the trader is in a position.
    static bool ShowsOnChart(std::optional<std::int32_t> averageMilliseconds, std::int32_t thresholdMilliseconds,
                             bool inPosition) noexcept {
        return !inPosition && IsHigh(averageMilliseconds, thresholdMilliseconds);
    }
};

}  // namespace vc::core::history
