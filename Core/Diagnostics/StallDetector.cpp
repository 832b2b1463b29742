/*
 * Times the silence between heartbeats and flags a stall once: with a limit of 2 s and a heartbeat
 * at 10.0, ShouldReport is true at 12.5 and false at 13, and the Heartbeat at 14 returns 4.
 */
#include "Core/Diagnostics/StallDetector.h"

#include <chrono>

namespace vc::core::diagnostics {

double StallDetector::MonotonicSeconds() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(ms.count()) / 1000.0;
}

// The stored clock must be initialised before lastHeartbeat_, which calls it; the member order
// ensures this.
StallDetector::StallDetector(double stallSeconds, std::function<double()> clockSeconds)
    : stallSeconds_(stallSeconds), clockSeconds_(std::move(clockSeconds)), lastHeartbeat_(clockSeconds_()) {}

std::optional<double> StallDetector::Heartbeat() {
    const double now = clockSeconds_();
    std::optional<double> silence;
    if (reported_) silence = now - lastHeartbeat_;
    lastHeartbeat_ = now;
    reported_ = false;
    return silence;
}

bool StallDetector::ShouldReport() {
    const double elapsed = clockSeconds_() - lastHeartbeat_;
    if (elapsed >= stallSeconds_ && !reported_) {
        reported_ = true;
        return true;
    }
    return false;
}

}  // namespace vc::core::diagnostics
