#pragma once
// Heartbeat arithmetic of the UI stall watchdog. Not thread-safe: the watchdog locks around calls.

#include <functional>
#include <optional>

namespace vc::core::diagnostics {

class StallDetector {
public:
    // The system's monotonic clock in seconds, millisecond resolution.
    static double MonotonicSeconds();

    explicit StallDetector(double stallSeconds, std::function<double()> clockSeconds = &MonotonicSeconds);

    // Marks the watched thread alive; returns the whole silence when a stall had been reported.
    std::optional<double> Heartbeat();

    // True once per stall, when the silence reaches StallSeconds.
    bool ShouldReport();

    double StallSeconds() const noexcept { return stallSeconds_; }

private:
    double stallSeconds_;
    std::function<double()> clockSeconds_;
    double lastHeartbeat_;
    bool reported_ = false;
};

}  // namespace vc::core::diagnostics
