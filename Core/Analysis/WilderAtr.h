#pragma once

#include <cstdint>
#include <optional>

namespace vc::core::analysis {

// Wilder's average true range, fed one bar at a time.
class WilderAtr {
public:
    explicit WilderAtr(std::int32_t period) noexcept : period_(period < 1 ? 1 : period) {}

    // The running mean of the true ranges for the first `period` bars, Wilder's smoothing after;
    // returns 0 until `period` bars were added.
    double Add(double high, double low, double close) noexcept;

private:
    std::int32_t period_;
    std::optional<double> previousClose_;
    double value_ = 0;
    std::int32_t samples_ = 0;
};

}  // namespace vc::core::analysis
